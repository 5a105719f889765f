// The start page's script (dist/start.js as the build embeds it), run in a
// small fake of the page: document with the two elements, window events,
// fetch under the test's control, location.replace recorded, timers mocked.
//
// VARNEL_START_JS: path of the embedded start.js.
// VARNEL_START_PAGE_ORIGIN: the service origin text the build put into it.
'use strict';

const { describe, test, mock, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');

const SCRIPT_PATH = process.env.VARNEL_START_JS;
const ORIGIN = process.env.VARNEL_START_PAGE_ORIGIN;
assert.ok(SCRIPT_PATH, 'VARNEL_START_JS is not set');
assert.ok(ORIGIN, 'VARNEL_START_PAGE_ORIGIN is not set');
const SOURCE = fs.readFileSync(SCRIPT_PATH, 'utf8');

const TEXTS = {
  ja: {
    wait: 'Varnel に接続しています…',
    off: 'インターネットにつながっていないため、Varnel を開けません。つながると自動で開きます。',
    btn: 'もう一度つなぐ',
    busy: '接続しています…',
  },
  en: {
    wait: 'Connecting to Varnel…',
    off: "Varnel can't be opened because you're offline. It will open automatically once you're connected.",
    btn: 'Try again',
    busy: 'Connecting…',
  },
};

class FakeElement {
  constructor(text, hidden) {
    this.textContent = text;
    this.hidden = hidden;
    this.disabled = false;
    this.listeners = {};
  }
  addEventListener(type, fn) {
    (this.listeners[type] ??= []).push(fn);
  }
  // As in a browser: a disabled button dispatches no click.
  click() {
    if (this.disabled) return;
    for (const fn of this.listeners.click ?? []) fn();
  }
}

// Lets promise reactions (the awaited fetch) run.
const settle = () => new Promise((resolve) => setImmediate(resolve));

// Loads start.js into a fresh fake page. `home` undefined leaves VARNEL_HOME unset.
function loadPage({ language = 'ja-JP', home } = {}) {
  const msg = new FakeElement(TEXTS.ja.wait, false);
  const retry = new FakeElement(TEXTS.ja.btn, true);
  const windowListeners = {};
  const page = {
    msg,
    retry,
    html: { lang: 'ja' },
    fetches: [],
    replaced: [],
    fire(type) {
      for (const fn of windowListeners[type] ?? []) fn();
    },
    // The pending fetch number `i` completes with `response` or fails.
    async answer(i, response = { type: 'opaque', status: 0 }) {
      page.fetches[i].resolve(response);
      await settle();
    },
    async fail(i) {
      page.fetches[i].reject(new TypeError('Failed to fetch'));
      await settle();
    },
  };
  const sandbox = {
    navigator: { language },
    document: {
      documentElement: page.html,
      getElementById: (id) => ({ msg, retry })[id] ?? null,
    },
    location: { replace: (url) => page.replaced.push(url) },
    // As in a browser, aborting the request's signal fails the fetch; an answer
    // that comes after that changes nothing.
    fetch: (url, options) =>
      new Promise((resolve, reject) => {
        page.fetches.push({ url, options, resolve, reject });
        options?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      }),
    AbortController,
    addEventListener: (type, fn) => (windowListeners[type] ??= []).push(fn),
    setTimeout: (...args) => setTimeout(...args),
    clearTimeout: (id) => clearTimeout(id),
  };
  sandbox.window = sandbox;
  if (home !== undefined) sandbox.VARNEL_HOME = home;
  vm.runInContext(SOURCE, vm.createContext(sandbox), { filename: SCRIPT_PATH });
  return page;
}

function assertOffline(page, texts = TEXTS.ja) {
  assert.equal(page.msg.textContent, texts.off);
  assert.equal(page.retry.hidden, false);
  assert.equal(page.retry.disabled, false);
  assert.equal(page.retry.textContent, texts.btn);
}

function assertProbing(page, texts = TEXTS.ja) {
  assert.equal(page.retry.disabled, true);
  assert.equal(page.retry.textContent, texts.busy);
}

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

describe('start page script', () => {
  test('spells the configured origin in its first line and fallback', () => {
    const [first] = SOURCE.split('\n');
    assert.equal(
      first,
      `// つながるまでの画面。つながったら Varnel(${ORIGIN}/app)を開く。つながらなければ案内して、10秒ごとにもう一度試す`,
    );
  });

  test('chooses Japanese only for an empty language or one starting with "ja"', () => {
    const rows = [
      { name: 'absent', language: undefined, lang: 'ja' },
      { name: 'empty', language: '', lang: 'ja' },
      { name: 'ja', language: 'ja', lang: 'ja' },
      { name: 'ja with region', language: 'ja-JP', lang: 'ja' },
      { name: 'upper case JA', language: 'JA', lang: 'en' },
      { name: 'en', language: 'en', lang: 'en' },
      { name: 'en with region', language: 'en-US', lang: 'en' },
      { name: 'ja not at the start', language: 'x-ja', lang: 'en' },
    ];
    for (const row of rows) {
      const page = loadPage({ language: row.language });
      const texts = TEXTS[row.lang];
      assert.equal(page.html.lang, row.lang, row.name);
      assert.equal(page.msg.textContent, texts.wait, row.name);
      assertProbing(page, texts);
      assert.equal(page.retry.hidden, true, `${row.name}: button hidden before the first failure`);
    }
  });

  test('probes VARNEL_HOME, or the built-in origin when it is absent or empty', () => {
    const rows = [
      { name: 'absent', home: undefined, expected: ORIGIN },
      { name: 'empty', home: '', expected: ORIGIN },
      { name: 'set', home: 'https://service.example:8443', expected: 'https://service.example:8443' },
    ];
    for (const row of rows) {
      const page = loadPage({ home: row.home });
      assert.equal(page.fetches.length, 1, row.name);
      assert.equal(page.fetches[0].url, `${row.expected}/favicon.ico`, row.name);
      assert.equal(page.fetches[0].options.mode, 'no-cors', row.name);
      assert.equal(page.fetches[0].options.cache, 'no-store', row.name);
    }
  });

  test('any completed probe opens /app, whatever its status', async () => {
    for (const response of [
      { type: 'opaque', status: 0 },
      { type: 'basic', status: 404 },
      { type: 'basic', status: 500 },
    ]) {
      const page = loadPage({ home: '' });
      await page.answer(0, response);
      assert.deepEqual(page.replaced, [`${ORIGIN}/app`], `status ${response.status}`);
    }
  });

  test('a failed probe shows the offline state and probes again every 10 s', async () => {
    const page = loadPage();
    for (let round = 0; round < 3; ++round) {
      await page.fail(round);
      assertOffline(page);
      assert.deepEqual(page.replaced, []);
      mock.timers.tick(9999);
      assert.equal(page.fetches.length, round + 1, `round ${round}: not before 10 s`);
      mock.timers.tick(1);
      assert.equal(page.fetches.length, round + 2, `round ${round}: at 10 s`);
      assertProbing(page);
      assert.equal(page.retry.hidden, false, 'the button stays shown');
    }
    await page.answer(3);
    assert.deepEqual(page.replaced, [`${ORIGIN}/app`]);
  });

  test('a probe unanswered for 15 s fails like any other; its late answer opens nothing', async () => {
    const page = loadPage({ language: 'en' });
    mock.timers.tick(14999);
    await settle();
    assert.equal(page.msg.textContent, TEXTS.en.wait, 'still waiting before 15 s');
    assert.equal(page.retry.hidden, true);
    assert.equal(page.fetches[0].options.signal.aborted, false);

    mock.timers.tick(1);
    await settle();
    assert.equal(page.fetches[0].options.signal.aborted, true, 'the probe is abandoned at 15 s');
    assertOffline(page, TEXTS.en);

    await page.answer(0);
    assert.deepEqual(page.replaced, [], 'the abandoned probe answering late');
    assertOffline(page, TEXTS.en);

    mock.timers.tick(10000);
    assert.equal(page.fetches.length, 2, 'the retry 10 s after the time-out');
    assertProbing(page, TEXTS.en);
    await page.answer(1);
    assert.deepEqual(page.replaced, [`${ORIGIN}/app`]);
  });

  test('the time limit ends with its probe', async () => {
    // Answered just before the limit: the page leaves and the limit never fires.
    const answered = loadPage();
    mock.timers.tick(14000);
    await answered.answer(0);
    mock.timers.tick(60000);
    await settle();
    assert.deepEqual(answered.replaced, [`${ORIGIN}/app`]);
    assert.equal(answered.fetches[0].options.signal.aborted, false);
    assert.equal(answered.msg.textContent, TEXTS.ja.wait);

    // Failed early: the retry's probe gets a full 15 s of its own.
    const failed = loadPage();
    mock.timers.tick(1000);
    await failed.fail(0);
    mock.timers.tick(10000);
    assert.equal(failed.fetches.length, 2);
    mock.timers.tick(14999);
    await settle();
    assert.equal(failed.fetches[1].options.signal.aborted, false, 'the retry keeps its own limit');
    assertProbing(failed);
    mock.timers.tick(1);
    await settle();
    assertOffline(failed);
  });

  test('"online" while offline probes at once and cancels the pending retry', async () => {
    const page = loadPage();
    await page.fail(0);
    mock.timers.tick(4000);
    page.fire('online');
    assert.equal(page.fetches.length, 2);
    assertProbing(page);
    mock.timers.tick(20000);
    assert.equal(page.fetches.length, 2, 'the cancelled retry never runs');
  });

  test('a click while probing does nothing; a click while offline probes at once', async () => {
    const page = loadPage();
    page.retry.click();
    assert.equal(page.fetches.length, 1, 'hidden and disabled during the first probe');

    await page.fail(0);
    page.retry.click();
    assert.equal(page.fetches.length, 2, 'a click while offline probes');
    assertProbing(page);
    page.retry.click();
    assert.equal(page.fetches.length, 2, 'a click while probing does nothing');
    mock.timers.tick(10000);
    assert.equal(page.fetches.length, 2, 'the click cancelled the pending retry');

    await page.answer(1);
    assert.deepEqual(page.replaced, [`${ORIGIN}/app`]);
  });
});
