// The notification component's page script
// (shell/page_scripts/notification.js), run in a small fake of a page whose
// bridge object records what it was asked and answers as told.
//
// VARNEL_NOTIFICATION_SCRIPT: path of shell/page_scripts/notification.js.
// VARNEL_COMPONENTS_HEADER: path of shell/components.h, which names the commands.
'use strict';

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');
const { headerConstant } = require('./header_constants.js');

const SCRIPT_PATH = process.env.VARNEL_NOTIFICATION_SCRIPT;
assert.ok(SCRIPT_PATH, 'VARNEL_NOTIFICATION_SCRIPT is not set');
const SOURCE = fs.readFileSync(SCRIPT_PATH, 'utf8');
const COMPONENTS_HEADER = process.env.VARNEL_COMPONENTS_HEADER;
const NOTIFY = headerConstant(COMPONENTS_HEADER, 'NOTIFY_COMMAND');
const REQUEST_PERMISSION = headerConstant(COMPONENTS_HEADER, 'NOTIFICATION_PERMISSION_COMMAND');
const REFUSAL = (name) => `Command ${name} not allowed by ACL`;

const settle = () => new Promise((resolve) => setImmediate(resolve));

// Runs the script in a fresh page whose own Notification says "default".
// bridge: 'reject' (the access table's refusal), 'throw', or null (none).
function loadPage({ bridge = 'reject' } = {}) {
  const page = { calls: [], EventTarget };
  page.Notification = class { static get permission() { return 'default'; } };
  if (bridge) {
    page.__varnel = {
      invoke(name, args) {
        page.calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
        if (bridge === 'throw') throw new Error('bridge down');
        return Promise.reject(new Error(REFUSAL(name)));
      },
    };
  }
  page.window = page;
  vm.createContext(page);
  vm.runInContext(SOURCE, page);
  return page;
}

// Runs `body` while recording unhandled promise rejections; returns them.
async function unhandledDuring(body) {
  const seen = [];
  const record = (reason) => seen.push(String(reason));
  process.on('unhandledRejection', record);
  try {
    await body();
    await settle();
    await settle();
  } finally {
    process.off('unhandledRejection', record);
  }
  return seen;
}

describe('notification script', () => {
  test('permission reads "granted" before any page script, without asking anyone', () => {
    const page = loadPage();
    assert.equal(vm.runInContext('Notification.permission', page), 'granted');
    assert.deepEqual(page.calls, []);
  });

  test('the page cannot change the permission', () => {
    const page = loadPage();
    const attempts = [
      ['sloppy assignment', "Notification.permission = 'denied'", null],
      ['strict assignment', "'use strict'; Notification.permission = 'denied'", TypeError],
      ['redefinition', "Object.defineProperty(Notification, 'permission', {value: 'denied'})", TypeError],
      ['deletion', "'use strict'; delete Notification.permission", TypeError],
    ];
    for (const [name, code, error] of attempts) {
      if (error) {
        assert.throws(() => vm.runInContext(code, page), (e) => e.name === error.name, name);
      } else {
        vm.runInContext(code, page);
      }
      assert.equal(vm.runInContext('Notification.permission', page), 'granted', name);
    }
  });

  test('constructing asks the notify command with the title and the options, and shows nothing', async () => {
    for (const bridge of ['reject', 'throw', null]) {
      let page;
      let made;
      const unhandled = await unhandledDuring(() => {
        page = loadPage({ bridge });
        made = vm.runInContext(
          "new Notification('Hello', {body: 'World', tag: 't1', data: {n: 1}, requireInteraction: true})", page);
      });
      assert.deepEqual(unhandled, [], `${bridge}: unhandled rejections`);
      assert.deepEqual(page.calls, bridge ? [{ name: NOTIFY, args: { title: 'Hello', options: { body: 'World',
        tag: 't1', data: { n: 1 }, requireInteraction: true } } }] : [], `${bridge}: commands asked`);
      assert.equal(made.title, 'Hello', bridge);
      assert.equal(made.body, 'World', bridge);
      assert.equal(made.tag, 't1', bridge);
      assert.equal(typeof made.close, 'function', bridge);
      assert.equal(made instanceof EventTarget, true, bridge);
    }
  });

  test('constructor arguments: title as text, options as JSON data, the engine\'s type errors', () => {
    const page = loadPage();
    vm.runInContext("new Notification(42)", page);
    vm.runInContext("const loop = {}; loop.self = loop; new Notification('cyclic', loop)", page);
    vm.runInContext("new Notification('with a function', {body: 'b', onclick() {}})", page);
    assert.deepEqual(page.calls.map((c) => c.args), [
      { title: '42', options: {} },
      { title: 'cyclic', options: {} },
      { title: 'with a function', options: { body: 'b' } },
    ]);
    assert.throws(() => vm.runInContext('new Notification()', page), (e) => e.name === 'TypeError');
    assert.throws(() => vm.runInContext("new Notification('x', 'not options')", page), (e) => e.name === 'TypeError');
    assert.equal(page.calls.length, 3, 'a rejected construction asks nothing');
  });

  test('requestPermission asks the permission command and fails when it is refused', async () => {
    for (const bridge of ['reject', 'throw', null]) {
      const page = loadPage({ bridge });
      const calledBack = [];
      page.record = (value) => calledBack.push(value);
      const asked = vm.runInContext('Notification.requestPermission(record)', page);
      await assert.rejects(asked, (e) => (bridge === 'reject' ? e.message === REFUSAL(REQUEST_PERMISSION) : true),
        bridge);
      await settle();
      assert.deepEqual(page.calls, bridge ? [{ name: REQUEST_PERMISSION, args: {} }] : [], `${bridge}: asked`);
      assert.deepEqual(calledBack, [], `${bridge}: callback`);
      assert.equal(vm.runInContext('Notification.permission', page), 'granted', bridge);
    }
  });

  test('replaces the page\'s own interface', () => {
    const page = loadPage();
    assert.equal(vm.runInContext('window.Notification === Notification', page), true);
    assert.equal(vm.runInContext('Notification.name', page), 'Notification');
    const descriptor = Object.getOwnPropertyDescriptor(page, 'Notification');
    assert.equal(descriptor.enumerable, false);
  });
});
