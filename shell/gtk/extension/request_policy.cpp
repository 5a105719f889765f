/*
 * Sorts one outgoing request into a main-frame first request, a main-frame redirect step or
 * anything else, and turns the rule's refusal of a top-level target into a rewrite or a cancel;
 * decide_request calls classify_request and consults the rule only for the two top-level kinds.
 */
#include "shell/gtk/extension/request_policy.h"

namespace varnel::shell::gtk::extension {

RequestKind classify_request(RequestFacts const& facts) {
  bool top_level = false;
  if (facts.fetch_dest) {
    // https://w3c.github.io/webappsec-fetch-metadata/#sec-fetch-dest-header
    top_level = *facts.fetch_dest == "document";
  } else if (facts.redirected_from) {
    // Without the header, a redirect step is top-level when it comes from the page's address; an
    // empty page address never matches.
    top_level = !facts.page_address.empty() && *facts.redirected_from == facts.page_address;
  } else {
    top_level = !facts.page_address.empty() && facts.address == facts.page_address;
  }
  if (!top_level) return RequestKind::other;
  // Any redirect source, even one the header classified, marks a redirect step.
  return facts.redirected_from ? RequestKind::top_level_redirect : RequestKind::top_level_first;
}

RequestDecision decide_request(RequestFacts const& facts, TopLevelRule const& rule) {
  RequestKind const kind = classify_request(facts);
  if (kind == RequestKind::other) return {};
  auto target = url::parse_url(facts.address);
  // A target that does not parse proceeds without the rule.
  if (!target) return {};
  if (rule(*target)) return {};
  return RequestDecision{
      kind == RequestKind::top_level_first ? RequestAction::rewrite_refused : RequestAction::cancel,
      std::move(target).value()};
}

}  // namespace varnel::shell::gtk::extension
