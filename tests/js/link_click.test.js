// The opener component's link-click script (shell/page_scripts/link_click.js),
// run in a small fake of a page: anchors, the document's base element, the
// click's event path and modifiers under the test's control, and the bridge
// object recording what it was asked.
//
// VARNEL_LINK_CLICK_SCRIPT: path of shell/page_scripts/link_click.js.
// VARNEL_COMPONENTS_HEADER: path of shell/components.h, which names the command.
'use strict';

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');
const { headerConstant } = require('./header_constants.js');

const SCRIPT_PATH = process.env.VARNEL_LINK_CLICK_SCRIPT;
assert.ok(SCRIPT_PATH, 'VARNEL_LINK_CLICK_SCRIPT is not set');
const SOURCE = fs.readFileSync(SCRIPT_PATH, 'utf8');
const COMMAND = headerConstant(process.env.VARNEL_COMPONENTS_HEADER, 'OPEN_ADDRESS_COMMAND');

const settle = () => new Promise((resolve) => setImmediate(resolve));

// An HTML anchor: `href` as the engine reports it (resolved, '' without an
// address) and its target attribute.
class Anchor {
  constructor(href, target = '') {
    this.href = href;
    this.target = target;
  }
}
class Span {}

// Runs the script in a fresh page. bridge: 'resolve', 'reject', 'throw' or
// null (no bridge object).
function loadPage({ bridge = 'resolve', baseTarget = null } = {}) {
  const listeners = [];
  const page = {
    calls: [],
    HTMLAnchorElement: Anchor,
    URL,
    document: {
      querySelector: (selector) => (selector === 'base' && baseTarget !== null ? { target: baseTarget } : null),
    },
    addEventListener(type, listener, options) {
      listeners.push({ type, listener, options });
    },
  };
  if (bridge) {
    page.__varnel = {
      invoke(name, args) {
        page.calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
        if (bridge === 'throw') throw new Error('bridge down');
        if (bridge === 'reject') return Promise.reject(new Error(`Command ${name} not allowed by ACL`));
        return Promise.resolve(null);
      },
    };
  }
  page.window = page;
  vm.createContext(page);
  vm.runInContext(SOURCE, page);
  page.listeners = listeners;
  // Dispatches a click to the script's window listeners; returns the event.
  page.click = ({ path, button = 0, ctrlKey = false, shiftKey = false, metaKey = false, altKey = false,
    defaultPrevented = false }) => {
    const event = {
      type: 'click', button, ctrlKey, shiftKey, metaKey, altKey, defaultPrevented,
      composedPath: () => [...path, page.document, page],
      preventDefault() {
        this.defaultPrevented = true;
      },
    };
    for (const { type, listener } of listeners) if (type === 'click') listener(event);
    return event;
  };
  return page;
}

const HTTPS = 'https://example.test/docs?q=1#top';

describe('link-click script', () => {
  test('listens for clicks on the window, after the page (bubbling phase)', () => {
    const page = loadPage();
    const clicks = page.listeners.filter((l) => l.type === 'click');
    assert.equal(clicks.length, 1);
    const options = clicks[0].options;
    assert.ok(!(options === true || (options && options.capture)), 'registered for the capture phase');
  });

  test('decision table: which clicks are cancelled and sent to the open-address command', () => {
    const blank = (href) => [new Anchor(href, '_blank')];
    const rows = [
      // Target and modifiers.
      { name: '_blank https link', path: blank(HTTPS), acts: true },
      { name: '_blank http link', path: blank('http://example.test/'), acts: true },
      { name: '_blank mailto link', path: blank('mailto:someone@example.test'), acts: true },
      { name: '_blank tel link', path: blank('tel:+81-3-0000-0000'), acts: true },
      { name: 'no target', path: [new Anchor(HTTPS)], acts: false },
      { name: '_self target', path: [new Anchor(HTTPS, '_self')], acts: false },
      { name: 'named target', path: [new Anchor(HTTPS, 'other')], acts: false },
      { name: '_BLANK is not _blank', path: [new Anchor(HTTPS, '_BLANK')], acts: false },
      { name: 'no target, Ctrl held', path: [new Anchor(HTTPS)], ctrlKey: true, acts: true },
      { name: 'no target, Shift held', path: [new Anchor(HTTPS)], shiftKey: true, acts: true },
      { name: '_blank, Meta held', path: blank(HTTPS), metaKey: true, acts: false },
      { name: '_blank, Alt held', path: blank(HTTPS), altKey: true, acts: false },
      { name: 'Ctrl with Alt held', path: [new Anchor(HTTPS)], ctrlKey: true, altKey: true, acts: false },
      // Button and earlier handlers.
      { name: 'middle button', path: blank(HTTPS), button: 1, acts: false },
      { name: 'secondary button', path: blank(HTTPS), button: 2, acts: false },
      { name: 'already cancelled by the page', path: blank(HTTPS), defaultPrevented: true, acts: false },
      // Base target.
      { name: 'base target _blank', path: [new Anchor(HTTPS)], baseTarget: '_blank', acts: true },
      { name: 'own target wins over base _blank', path: [new Anchor(HTTPS, '_self')], baseTarget: '_blank',
        acts: false },
      { name: 'base target _self', path: [new Anchor(HTTPS)], baseTarget: '_self', acts: false },
      // Schemes.
      { name: 'javascript: link', path: blank('javascript:alert(1)'), acts: false },
      { name: 'file: link', path: blank('file:///etc/passwd'), acts: false },
      { name: 'data: link', path: blank('data:text/html,hi'), acts: false },
      { name: 'ftp: link', path: blank('ftp://example.test/'), acts: false },
      { name: 'custom protocol', path: blank('web+app://open'), acts: false },
      { name: 'local origin page', path: blank('varnel://app.localhost/index.html'), acts: false },
      { name: 'not a URL', path: blank('not a url'), acts: false },
      // The link on the path.
      { name: 'click on text inside the link', path: [new Span(), new Span(), new Anchor(HTTPS, '_blank')],
        acts: true },
      { name: 'no link on the path', path: [new Span()], ctrlKey: true, acts: false },
      { name: 'link without an address', path: blank(''), acts: false },
      { name: 'nearest link has no address, outer one has', path: [new Anchor('', '_blank'), new Anchor(HTTPS,
        '_blank')], acts: false },
      { name: 'nearest link wins over an outer one', path: [new Anchor('ftp://example.test/', '_blank'),
        new Anchor(HTTPS, '_blank')], acts: false },
    ];
    for (const row of rows) {
      const page = loadPage({ baseTarget: row.baseTarget ?? null });
      const event = page.click(row);
      const link = row.path.find((node) => node instanceof Anchor);
      assert.equal(event.defaultPrevented, row.acts || Boolean(row.defaultPrevented), `${row.name}: cancelled`);
      assert.deepEqual(page.calls, row.acts ? [{ name: COMMAND, args: { url: link.href } }] : [],
        `${row.name}: commands asked`);
    }
  });

  test('a refused command changes nothing more and is not awaited', async () => {
    for (const bridge of ['reject', 'throw', null]) {
      const unhandled = [];
      const onUnhandled = (reason) => unhandled.push(reason);
      process.on('unhandledRejection', onUnhandled);
      try {
        const page = loadPage({ bridge });
        const event = page.click({ path: [new Anchor(HTTPS, '_blank')] });
        assert.equal(event.defaultPrevented, true, `${bridge}: cancelled`);
        assert.equal(page.calls.length, bridge ? 1 : 0, `${bridge}: commands asked`);
        await settle();
        await settle();
        assert.deepEqual(unhandled, [], `${bridge}: unhandled rejections`);
      } finally {
        process.off('unhandledRejection', onUnhandled);
      }
    }
  });

  test('page scripts replacing URL or HTMLAnchorElement later do not change the decision', () => {
    const page = loadPage();
    page.URL = class { constructor() { this.protocol = 'https:'; } };
    page.HTMLAnchorElement = Span;
    page.click({ path: [new Anchor('file:///etc/passwd', '_blank')] });
    page.click({ path: [new Anchor(HTTPS, '_blank')] });
    assert.deepEqual(page.calls, [{ name: COMMAND, args: { url: HTTPS } }]);
  });
});
