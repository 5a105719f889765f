// The opener component's link-click script, run at document start in the
// main frame of every page. A primary click on a link meant for a new window
// (target "_blank", the document's base target "_blank", or Ctrl or Shift
// held) whose address is http, https, mailto or tel is cancelled and handed
// to the opener's open-address command; the access table decides whether the
// command runs. Every other click is left alone.
(() => {
  'use strict';
  const COMMAND = 'plugin:opener.open_url';
  const SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  // Taken now, before the page's own scripts can replace them.
  const Anchor = window.HTMLAnchorElement;
  const Address = window.URL;

  // The nearest link element on the click's path (through shadow roots).
  const nearestLink = (event) => {
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (const node of path) {
      if (typeof Anchor === 'function' && node instanceof Anchor) return node;
    }
    return null;
  };

  const schemeOf = (address) => {
    try {
      return new Address(address).protocol;
    } catch {
      return '';
    }
  };

  // Asks the command without waiting for its answer; a refusal or a missing
  // bridge changes nothing.
  const ask = (args) => {
    const bridge = window.__varnel;
    if (!bridge || typeof bridge.invoke !== 'function') return;
    try {
      Promise.resolve(bridge.invoke(COMMAND, args)).catch(() => {});
    } catch {
      // the bridge refused at once
    }
  };

  // On the window, in the bubbling phase: the page's own handlers have had
  // the click first, and a click they cancelled is theirs.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = nearestLink(event);
    if (!link) return;
    const base = document.querySelector('base');
    const target = link.target || (base ? base.target : '');
    const address = link.href;
    if (!address || !(target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    if (!SCHEMES.has(schemeOf(address))) return;
    event.preventDefault();
    ask({ url: address });
  });
})();
