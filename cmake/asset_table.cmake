# The built-in asset tables: tools/asset_table turns a folder into an
# assembler file whose .incbin lines pull the files' bytes into the program.
# QARTO_ASSET_TABLE_TOOL is the tool's target, or for a cross build the
# build machine's tool, which QARTO_ASSET_TABLE_COMMAND runs with the options
# of the target's object format.
if(NOT DEFINED QARTO_ASSET_TABLE_TOOL)
  set(QARTO_ASSET_TABLE_TOOL asset_table)
  set(QARTO_ASSET_TABLE_COMMAND asset_table)
endif()

# embed_asset_table(<target> <name> <folder>): builds the table of every file
# under <folder> into <target> as the symbols qarto_<name>_asset_*. A changed
# file is assembled again; a file added, removed or renamed makes the table
# again (the glob notices it, and the list's hash changes the command).
function(embed_asset_table target name folder)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}_asset_table.s)
  # Globbed even when the folder is absent, so that making it is noticed.
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${folder}/*)
  string(MD5 file_list_hash "${files}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${QARTO_ASSET_TABLE_COMMAND} ${name} ${folder} ${output} ${file_list_hash}
    DEPENDS ${QARTO_ASSET_TABLE_TOOL} ${files}
    COMMENT "Asset table ${name}"
    VERBATIM)
  set_source_files_properties(${output} PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${files}")
  target_sources(${target} PRIVATE ${output})
endfunction()
