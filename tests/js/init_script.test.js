// The main window's page script (src/init_script.js), run in a small fake of
// a page: location and document under the test's control, fetch answered by
// the test, the bridge object recording its calls, timers mocked.
//
// VARNEL_INIT_SCRIPT: path of src/init_script.js as the build embeds it.
// VARNEL_APP_VERSION: the application version the build filled in.
'use strict';

const { describe, test, mock, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');

const SCRIPT_PATH = process.env.VARNEL_INIT_SCRIPT;
assert.ok(SCRIPT_PATH, 'VARNEL_INIT_SCRIPT is not set');
const ORIGIN = 'https://service.test';
const VERSION = process.env.VARNEL_APP_VERSION;
assert.ok(VERSION, 'VARNEL_APP_VERSION is not set');
// The program replaces the placeholder the same way before it injects the script.
const SOURCE = fs.readFileSync(SCRIPT_PATH, 'utf8').split('__ORIGIN__').join(ORIGIN);

// Lets promise reactions (the awaited fetch and body) run.
const settle = () => new Promise((resolve) => setImmediate(resolve));

// An ok answer whose JSON body is `body`, or an answer with `status`.
const answer = (body, status = 200) => ({
  ok: status >= 200 && status <= 299,
  status,
  json: async () => body,
});

// Runs the script in a fresh page. `answers` are taken in order by each fetch;
// a function answer is called (to throw or reject).
function loadPage({ origin = ORIGIN, hash = '', lang = 'ja', bridge = true, answers = [] } = {}) {
  const listeners = {};
  const page = {
    fetched: [],
    calls: [],
    location: { origin, hash },
    document: { documentElement: { lang } },
    addEventListener(type, fn) {
      (listeners[type] ??= []).push(fn);
    },
    setTimeout: (...args) => setTimeout(...args),
    setInterval: (...args) => setInterval(...args),
    fetch(resource, options) {
      page.fetched.push({ resource, options });
      const next = answers.shift() ?? answer({ unread: 0 });
      return typeof next === 'function' ? next() : Promise.resolve(next);
    },
  };
  if (bridge) {
    page.__varnel = {
      invoke(name, args) {
        page.calls.push({ name, args: { ...args } });
        return Promise.resolve(null);
      },
    };
  }
  page.window = page;
  page.fire = (type) => (listeners[type] ?? []).forEach((fn) => fn({ type }));
  vm.createContext(page);
  vm.runInContext(SOURCE, page);
  return page;
}

// Moves the mocked clock to `ms` after the script started, then lets the
// ticks that fired finish.
async function advanceTo(clock, ms) {
  if (ms > clock.now) mock.timers.tick(ms - clock.now);
  clock.now = Math.max(clock.now, ms);
  await settle();
  await settle();
}

describe('init script', () => {
  let clock;
  beforeEach(() => {
    mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
    clock = { now: 0 };
  });
  afterEach(() => mock.timers.reset());

  test('globals: home on every page, desktop and polling on service pages only', async () => {
    const rows = [
      { name: 'service page', origin: ORIGIN, desktop: VERSION, polls: 1 },
      { name: 'local start page', origin: 'varnel://app.localhost', desktop: undefined, polls: 0 },
      { name: 'other origin', origin: 'https://other.test', desktop: undefined, polls: 0 },
      { name: 'service host on another port', origin: ORIGIN + ':8443', desktop: undefined, polls: 0 },
      { name: 'about:blank', origin: 'null', desktop: undefined, polls: 0 },
    ];
    for (const row of rows) {
      mock.timers.reset();
      mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
      clock = { now: 0 };
      const page = loadPage({ origin: row.origin, hash: '#/o/acme' });
      await advanceTo(clock, 4000);
      assert.equal(page.VARNEL_HOME, ORIGIN, row.name);
      assert.equal(page.VARNEL_DESKTOP, row.desktop, row.name);
      assert.equal(page.fetched.length, row.polls, row.name);
    }
  });

  test('schedule: 4000 ms after start, then every 60000 ms from the start', async () => {
    const page = loadPage({ hash: '#/o/acme' });
    await advanceTo(clock, 3999);
    assert.equal(page.fetched.length, 0);
    await advanceTo(clock, 4000);
    assert.equal(page.fetched.length, 1);
    assert.equal(page.fetched[0].resource, '/api/o/acme/notices');
    // Options come from the page's realm: compare their JSON form.
    assert.equal(JSON.stringify(page.fetched[0].options), '{"credentials":"same-origin"}');
    await advanceTo(clock, 59999);
    assert.equal(page.fetched.length, 1);
    await advanceTo(clock, 60000);
    assert.equal(page.fetched.length, 2);
    await advanceTo(clock, 120000);
    assert.equal(page.fetched.length, 3);
  });

  test('organisation from the fragment', async () => {
    const long = 'a'.repeat(64) + 'BCDEFG';
    const rows = [
      { name: 'plain', hash: '#/o/acme', polled: '/api/o/acme/notices' },
      { name: 'deeper path', hash: '#/o/acme/notes', polled: '/api/o/acme/notices' },
      { name: 'all allowed characters', hash: '#/o/A-z_09', polled: '/api/o/A-z_09/notices' },
      { name: 'run ends at another character', hash: '#/o/ab.cd', polled: '/api/o/ab/notices' },
      { name: '70 characters cut after the 64th', hash: '#/o/' + long, polled: '/api/o/' + 'a'.repeat(64) + '/notices' },
      { name: 'no fragment', hash: '', polled: null },
      { name: 'another route', hash: '#/x', polled: null },
      { name: 'empty identifier', hash: '#/o/', polled: null },
      { name: 'prefix elsewhere', hash: '#x/o/acme', polled: null },
    ];
    for (const row of rows) {
      mock.timers.reset();
      mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
      clock = { now: 0 };
      const page = loadPage({ hash: row.hash });
      await advanceTo(clock, 4000);
      assert.equal(page.VARNEL_DESKTOP, VERSION, row.name);
      assert.deepEqual(page.fetched.map((f) => f.resource), row.polled ? [row.polled] : [], row.name);
    }
  });

  test('fresh: never on the first poll, then only when the count rose (3, 5, 5, 4, 6)', async () => {
    const page = loadPage({ hash: '#/o/acme', answers: [3, 5, 5, 4, 6].map((n) => answer({ unread: n })) });
    for (const at of [4000, 60000, 120000, 180000, 240000]) await advanceTo(clock, at);
    assert.deepEqual(
      page.calls.map((c) => [c.args.count, c.args.fresh]),
      [[3, false], [5, true], [5, false], [4, false], [6, true]],
    );
    assert.ok(page.calls.every((c) => c.name === 'notices'));
  });

  test('switching organisation starts its count afresh', async () => {
    const page = loadPage({ hash: '#/o/acme', answers: [3, 5, 7].map((n) => answer({ unread: n })) });
    await advanceTo(clock, 4000);
    await advanceTo(clock, 60000);
    page.location.hash = '#/o/beta';
    page.fire('hashchange');
    const changedAt = clock.now;
    await advanceTo(clock, changedAt + 1500);
    assert.deepEqual(page.fetched.map((f) => f.resource), [
      '/api/o/acme/notices',
      '/api/o/acme/notices',
      '/api/o/beta/notices',
    ]);
    assert.deepEqual(page.calls.map((c) => [c.args.count, c.args.fresh]), [[3, false], [5, true], [7, false]]);
  });

  test('count: a number, clamped to 0..9999, anything else 0', async () => {
    const rows = [
      { name: '12000', body: { unread: 12000 }, count: 9999 },
      { name: '-3', body: { unread: -3 }, count: 0 },
      { name: 'numeric text', body: { unread: '7' }, count: 7 },
      { name: 'missing', body: {}, count: 0 },
      { name: 'null', body: { unread: null }, count: 0 },
      { name: 'text', body: { unread: 'abc' }, count: 0 },
      { name: 'fraction kept', body: { unread: 2.5 }, count: 2.5 },
    ];
    for (const row of rows) {
      mock.timers.reset();
      mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
      clock = { now: 0 };
      const page = loadPage({ hash: '#/o/acme', answers: [answer(row.body), answer({ unread: 3 })] });
      await advanceTo(clock, 4000);
      assert.equal(page.calls.length, 1, row.name);
      assert.equal(page.calls[0].args.count, row.count, row.name);
      // The count becomes `last` whatever the native side makes of it.
      await advanceTo(clock, 60000);
      assert.equal(page.calls[1].args.fresh, 3 > row.count, row.name);
    }
  });

  test('ja: the document language starts with "ja", or there is none', async () => {
    const rows = [
      { lang: 'ja-JP', ja: true },
      { lang: 'ja', ja: true },
      { lang: '', ja: true },
      { lang: 'en', ja: false },
      { lang: 'en-US', ja: false },
      { lang: 'JA', ja: false },
    ];
    for (const row of rows) {
      mock.timers.reset();
      mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
      clock = { now: 0 };
      const page = loadPage({ hash: '#/o/acme', lang: row.lang });
      await advanceTo(clock, 4000);
      assert.equal(page.calls[0].args.ja, row.ja, `lang "${row.lang}"`);
    }
  });

  test('an answer that is not ok (401, 500) makes no call and keeps the last count', async () => {
    const page = loadPage({
      hash: '#/o/acme',
      answers: [answer({ unread: 3 }), answer({ unread: 9 }, 401), answer({ unread: 9 }, 500), answer({ unread: 5 })],
    });
    for (const at of [4000, 60000, 120000, 180000]) await advanceTo(clock, at);
    assert.equal(page.fetched.length, 4);
    assert.deepEqual(page.calls.map((c) => [c.args.count, c.args.fresh]), [[3, false], [5, true]]);
  });

  test('failures end the tick silently and keep the last count', async () => {
    const rejections = [];
    const onRejection = (reason) => rejections.push(reason);
    process.on('unhandledRejection', onRejection);
    try {
      const page = loadPage({
        hash: '#/o/acme',
        answers: [
          answer({ unread: 3 }),
          () => Promise.reject(new TypeError('Failed to fetch')),
          { ok: true, status: 200, json: async () => { throw new SyntaxError('not JSON'); } },
          answer(null),
          answer({ unread: 4 }),
        ],
      });
      for (const at of [4000, 60000, 120000, 180000, 240000]) await advanceTo(clock, at);
      assert.equal(page.fetched.length, 5);
      assert.deepEqual(page.calls.map((c) => [c.args.count, c.args.fresh]), [[3, false], [4, true]]);
      await settle();
      assert.deepEqual(rejections, []);
    } finally {
      process.off('unhandledRejection', onRejection);
    }
  });

  test('a missing, throwing or refusing bridge changes nothing', async () => {
    const rejections = [];
    const onRejection = (reason) => rejections.push(reason);
    process.on('unhandledRejection', onRejection);
    try {
      const missing = loadPage({ hash: '#/o/acme', bridge: false });
      const throwing = loadPage({ hash: '#/o/acme', bridge: false });
      throwing.__varnel = { invoke() { throw new Error('bridge gone'); } };
      const refusing = loadPage({ hash: '#/o/acme', bridge: false });
      let refused = 0;
      refusing.__varnel = { invoke() { refused += 1; return Promise.reject(new Error('Command notices not allowed by ACL')); } };
      await advanceTo(clock, 4000);
      await settle();
      for (const page of [missing, throwing, refusing]) assert.equal(page.fetched.length, 1);
      assert.equal(refused, 1);
      assert.deepEqual(rejections, []);
    } finally {
      process.off('unhandledRejection', onRejection);
    }
  });

  test('three fragment changes within a second give three ticks, 1500 ms after each', async () => {
    const page = loadPage({ hash: '#/o/acme' });
    await advanceTo(clock, 4000);
    assert.equal(page.fetched.length, 1);
    for (const at of [10000, 10300, 10900]) {
      await advanceTo(clock, at);
      page.fire('hashchange');
    }
    await advanceTo(clock, 11499);
    assert.equal(page.fetched.length, 1);
    await advanceTo(clock, 11500);
    assert.equal(page.fetched.length, 2);
    await advanceTo(clock, 11799);
    assert.equal(page.fetched.length, 2);
    await advanceTo(clock, 11800);
    assert.equal(page.fetched.length, 3);
    await advanceTo(clock, 12400);
    assert.equal(page.fetched.length, 4);
    await advanceTo(clock, 59999);
    assert.equal(page.fetched.length, 4);
  });
});
