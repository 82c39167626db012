// The player's own folders for the game's configuration and its data, as the
// system names them; nothing is created here.
//   POSIX    $XDG_CONFIG_HOME/qarto and $XDG_DATA_HOME/qarto where those are
//            absolute paths (relative ones are invalid by the XDG rules),
//            else $HOME/.config/qarto and $HOME/.local/share/qarto (a set
//            but empty HOME gives relative folders); none without HOME.
//   Windows  the roaming application-data folder, then qarto\qarto\config
//            and qarto\qarto\data; where the system names no such folder,
//            %HOME%\.config\qarto and %HOME%\.local\share\qarto; none
//            without HOME.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qarto::platform {

struct UserFolders {
  std::optional<std::filesystem::path> config;
  std::optional<std::filesystem::path> data;
};

UserFolders user_folders();

// Why `user_folders` found no folder for the configuration, the data or
// both, in the names this system looks them up by, for the player's notice.
std::string missing_folders_reason(bool config, bool data);

}  // namespace qarto::platform
