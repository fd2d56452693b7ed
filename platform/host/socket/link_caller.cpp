// The caller's side of the socket link: a copy that does not own the socket
// asks the one that does, one connection a question.
#include <optional>
#include <string>
#include <utility>

#include "host/activation_token.h"
#include "host/socket/socket_io.h"
#include "host/socket/socket_link_state.h"
#include "host/socket/wire_format.h"

namespace host {

using namespace socket_link;

std::optional<std::string> SocketLink::Impl::Ask(std::string request, bool* dropped) const {
  if (dropped) *dropped = false;
  if (result != StartResult::kOtherOwner) return std::nullopt;
  Clock::time_point deadline = Clock::now() + kAnswerTimeout;
  int error = 0;
  UniqueFd fd = ConnectTo(socketPath, deadline, &error);
  if (!fd || !PeerIsSameUser(fd.get()) || !SendAll(fd.get(), request, deadline)) return std::nullopt;
  std::optional<std::string> header = RecvExactly(fd.get(), kFrameHeaderBytes, deadline);
  if (!header) {
    // Before its time was up: the owner closed the connection on the request.
    if (dropped) *dropped = Clock::now() < deadline;
    return std::nullopt;
  }
  uint32_t size = ReadLittle32(*header);
  if (size < kMinPayloadBytes || size > kMaxAnswerBytes) return std::nullopt;
  return RecvExactly(fd.get(), size, deadline);
}

std::optional<uint64_t> SocketLink::FindRemote(std::u16string_view className,
                                               std::u16string_view title) const {
  WireWriter request(kOpFind);
  if (!request.Text(className) || !request.Text(title)) return std::nullopt;
  std::optional<std::string> answer = impl_->Ask(std::move(request).Frame());
  if (!answer) return std::nullopt;
  WireReader in(*answer);
  uint8_t op = 0;
  bool found = false;
  uint64_t id = 0;
  if (!in.Opening(&op) || op != kOpFindAnswer || !in.Flag(&found) || !in.U64(&id) || !in.AtEnd() || !found) {
    return std::nullopt;
  }
  return id;
}

bool SocketLink::RaiseRemote(uint64_t id, bool withOwned, std::string_view token) const {
  auto ask = [&](bool withToken, bool* dropped) {
    WireWriter request(withToken ? kOpRaiseWithToken : kOpRaise);
    request.U64(id);
    request.U8(withOwned ? 1 : 0);
    if (withToken) request.Token(token);
    return impl_->Ask(std::move(request).Frame(), dropped);
  };
  const bool withToken = IsActivationToken(token);
  bool dropped = false;
  std::optional<std::string> answer = ask(withToken, &dropped);
  // A copy from before tokens drops a raise with one: asked again without.
  if (!answer && dropped && withToken) answer = ask(false, nullptr);
  if (!answer) return false;
  WireReader in(*answer);
  uint8_t op = 0;
  bool accepted = false;
  return in.Opening(&op) && op == kOpRaiseAnswer && in.Flag(&accepted) && in.AtEnd() && accepted;
}

}  // namespace host
