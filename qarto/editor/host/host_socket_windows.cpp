// Windows has no request socket yet: the option is refused with a reason.
#include "qarto/editor/host/host_socket.hpp"

namespace qarto::editor {

// Gives the class the definitions it needs to link: open fails for every path, and as the
// constructor is private, no object exists for the other members to run on.
struct RequestSocket::State {
  std::filesystem::path path;
};

RequestSocket::RequestSocket(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted after State is complete, since deleting through the unique_ptr needs the full type.
RequestSocket::RequestSocket(RequestSocket&&) noexcept = default;
RequestSocket& RequestSocket::operator=(RequestSocket&&) noexcept = default;
RequestSocket::~RequestSocket() = default;

std::expected<RequestSocket, std::string> RequestSocket::open(const std::filesystem::path&) {
  return std::unexpected(std::string("--request-socket is not available on Windows"));
}

void RequestSocket::serve(const Answer&, std::chrono::nanoseconds) {}

std::size_t RequestSocket::clients() const { return 0; }

// Dereferences state_, so a moved-from object must not be asked.
const std::filesystem::path& RequestSocket::path() const { return state_->path; }

}  // namespace qarto::editor
