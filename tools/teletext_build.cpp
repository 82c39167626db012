// Builds the built-in teletext service from its sources (`make content`):
//   teletext_build art/teletext assets/teletext/qarto.tti
#include <cstdio>
#include <fstream>

#include "qartore/teletext/tti.hpp"
#include "tools/teletext_source.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: teletext_build SOURCE_FOLDER OUTPUT.tti\n");
    return 2;
  }
  const auto service = teletext_build::build_service(argv[1]);
  if (!service) {
    std::fprintf(stderr, "teletext_build: %s\n", service.error().c_str());
    return 1;
  }
  const auto text = qartore::teletext::write_tti(*service);
  if (!text) {
    std::fprintf(stderr, "teletext_build: %s\n", text.error().message().c_str());
    return 1;
  }
  // Opened only once the sources are read and the text is made, so a fault in either leaves an
  // existing output file as it was.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << *text;
  // Also catches a file that did not open: the stream stays in its failed state and the flush
  // reports it here.
  if (!out.flush()) {
    std::fprintf(stderr, "teletext_build: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
