#pragma once
// The web-process extension's judgement of one outgoing request: whether it
// starts (or continues, after a server redirect) a top-level navigation of
// the page, and what becomes of it when the program's rule refuses it. Pure,
// so it is tested without the engine.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "url/url.h"

namespace varnel::shell::gtk::extension {

// What the engine tells the extension about a request about to be sent.
struct RequestFacts {
  std::string_view address;                         // the request's address
  std::optional<std::string_view> fetch_dest;       // its Sec-Fetch-Dest header, when it has one
  std::optional<std::string_view> redirected_from;  // the address whose response redirected here
  std::string_view page_address;                    // the page's current (provisional) address
};

enum class RequestKind : std::uint8_t {
  top_level_first,     // the first request of a navigation of the main frame
  top_level_redirect,  // a server-redirect step of such a navigation
  other,               // a frame's navigation, a subresource, a fetch
};

// Tells a main-frame document request from every other request.
//
// The engine names the destination in Sec-Fetch-Dest ("document" for the
// main frame, "iframe" or "frame" for frames, "empty", "script", ... for the
// rest) whenever the address is potentially trustworthy
// (https://w3c.github.io/webappsec-fetch-metadata/); pages cannot set that
// header. Without it (plain http to another host, other schemes) a main-frame
// navigation is recognised by the page's address: the engine sets it to the
// target when the main frame's provisional load starts, and keeps it at the
// address before a redirect until the redirect step is allowed, so a first
// request has the page's address and a redirect step comes from it.
[[nodiscard]] RequestKind classify_request(RequestFacts const& facts);

enum class RequestAction : std::uint8_t {
  send,              // untouched
  rewrite_refused,   // sent to the refused scheme instead (a refused first request)
  cancel,            // cancelled (a refused redirect step)
};

struct RequestDecision {
  RequestAction action = RequestAction::send;
  // The refused target, for the UI process to run the navigation hook with;
  // set exactly when the request was refused.
  std::optional<url::Url> refused_target;
};

// The program's rule for top-level navigations: true lets one go on.
using TopLevelRule = std::function<bool(url::Url const& target)>;

// Decides one request: only top-level navigations are put to `rule`; a
// target that does not parse as a URL goes on untouched. A refused first
// request is rewritten rather than cancelled, because cancelling it makes the
// engine show an empty page; a refused redirect step is cancelled, which
// keeps the page.
[[nodiscard]] RequestDecision decide_request(RequestFacts const& facts, TopLevelRule const& rule);

}  // namespace varnel::shell::gtk::extension
