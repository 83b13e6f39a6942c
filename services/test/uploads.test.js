'use strict';
// The upload's bounds: rates per address and per account, a count per account over 24 hours and a bound on
// uploads in progress, each refused with its status and a Retry-After that the module's outbox waits; a retry of
// a stored record is never refused. And what the upload logs, through a logger with pino's methods.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { createWebHandler } = require('../src/web');
const { openStorage } = require('../src/storage');
const { createRateLimit } = require('../src/rate-limit');
const { createUploadGate } = require('../src/upload-gate');

const FORM = {
  accountId: 'rider', startTime: '2024-05-01 07:30:05', sumMileage: '12.50', sumDuration: '1800', sumCalorie: '123.4',
  deviceType: '1', turns: '0', paceList: '20.5,25,30.25', rpmList: '60,72,80',
};

/** A logger with pino's methods that keeps every call. */
function recordingLogger() {
  const lines = [];
  const at = (level) => (fields, msg) => lines.push({ level, msg, ...fields });
  return { lines, info: at('info'), warn: at('warn'), error: at('error'), debug: at('debug') };
}

/** The web routes alone on a free loopback port, over a fresh SQLite store. */
async function startWeb(opts = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-uploads-'));
  const storage = openStorage(dir);
  const server = http.createServer(createWebHandler({ storage, ...opts }));
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    storage,
    async stop() {
      server.closeAllConnections();
      await new Promise((r) => server.close(r));
      storage.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** POST a form from `from` (a loopback address); resolves to { status, retryAfter, body }. */
function post(url, fields, { from = '127.0.0.1', key, hold = false } = {}) {
  const body = new URLSearchParams(fields).toString();
  const headers = { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(body) };
  if (key) headers['Idempotency-Key'] = key;
  let req;
  const answer = new Promise((resolve, reject) => {
    req = http.request(`${url}/velto/api/saveUserSportData`, { method: 'POST', headers, localAddress: from, agent: false }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, retryAfter: res.headers['retry-after'], body: JSON.parse(text) }));
    });
    req.on('error', reject);
  });
  // A held upload sends its headers and half its body, and waits to be finished.
  if (hold) {
    req.write(body.slice(0, 10));
    return { answer, finish: () => req.end(body.slice(10)) };
  }
  req.end(body);
  return answer;
}

test('a token bucket lets a burst through, then one per period, and says how long to wait', () => {
  let now = 1000;
  const rate = createRateLimit({ burst: 3, perSecond: 0.5, maxKeys: 2, now: () => now });
  assert.deepEqual([1, 2, 3, 4].map(() => rate.take('a')), [0, 0, 0, 2]);
  now += 1;
  assert.equal(rate.take('a'), 1);
  now += 1;
  assert.equal(rate.take('a'), 0, 'a token earned back');
  assert.equal(rate.take('b'), 0, 'another key has its own');
  rate.take('c'); // past maxKeys: the key used longest ago ("a") is forgotten
  assert.equal(rate.size, 2);
  assert.equal(rate.take('a'), 0, 'a forgotten key comes back full');
  now -= 100; // a clock stepping back earns nothing and takes nothing
  assert.equal(rate.take('b'), 0);
  for (const bad of [{ burst: 0, perSecond: 1 }, { burst: 1, perSecond: 0 }, { burst: 1, perSecond: NaN }]) {
    assert.throws(() => createRateLimit(bad), /burst/);
  }
  assert.throws(() => createUploadGate({ perDay: 0 }), /perDay/);
  assert.throws(() => createUploadGate({ perNodeSecond: 0 }), /perNodeSecond/);
  assert.throws(() => createUploadGate({ inFlight: 1.5 }), /inFlight/);
});

test('stores are spaced by the node\'s rate, and a clock stepping back delays them by one gap at most', async () => {
  let now = 5000;
  const gate = createUploadGate({ perNodeSecond: 20 }, { now: () => now });
  const waited = async () => {
    const t = process.hrtime.bigint();
    await gate.paced();
    return Number(process.hrtime.bigint() - t) / 1e6;
  };
  assert.ok((await waited()) < 20, 'the first goes at once');
  const second = await waited();
  assert.ok(second >= 45 && second < 500, `the next waits its gap: ${second} ms`);
  now += 10;
  assert.ok((await waited()) < 20, 'a gap long past');
  now -= 3600;
  const back = await waited();
  assert.ok(back < 500, `after the clock stepped back an hour: ${back} ms`);
});

test('the rates per address and per account and the daily count refuse with 429 and Retry-After; a stored record\'s retry passes the account\'s bounds', async () => {
  const log = recordingLogger();
  const web = await startWeb({
    log,
    uploadLimits: {
      perAddress: { burst: 5, perSecond: 1 / 3600 }, perAccount: { burst: 2, perSecond: 1 / 600 }, perDay: 3,
    },
  });
  try {
    const cases = [
      // [what, form change, options, status, Retry-After range]
      ['first of the account', { accountId: 'ann' }, { key: 'ann-1' }, 200],
      ['second of the account', { accountId: 'ann' }, {}, 200],
      ['third of the account: its rate', { accountId: 'ann' }, {}, 429, [599, 600]],
      ['the stored one again, by its key', { accountId: 'ann' }, { key: 'ann-1' }, 200],
      ['another account from the same address', { accountId: 'bob' }, {}, 200],
      ['the sixth from the address: its rate', { accountId: 'cy' }, {}, 429, [3599, 3600]],
      ['another address', { accountId: 'cy' }, { from: '127.0.0.2' }, 200],
      ['a bad form still counts and is refused for what it is', { accountId: '' }, { from: '127.0.0.2' }, 400],
    ];
    for (const [what, change, opts, status, range] of cases) {
      const res = await post(web.url, { ...FORM, ...change }, opts);
      assert.equal(res.status, status, `${what}: ${JSON.stringify(res.body)}`);
      if (range) {
        assert.ok(Number(res.retryAfter) >= range[0] && Number(res.retryAfter) <= range[1], `${what}: Retry-After ${res.retryAfter}`);
        assert.equal(res.body.ok, false);
      } else assert.equal(res.retryAfter, undefined, what);
    }
    assert.equal((await post(web.url, { ...FORM, accountId: 'ann' }, { key: 'ann-1', from: '127.0.0.4' })).body.duplicate, true);
    for (let i = 0; i < 5; i++) assert.equal((await post(web.url, { ...FORM, accountId: 'cy' })).status, 429);

    // One line per upload stored, naming the record; refusals say why, once a minute per address and reason.
    const stored = log.lines.filter((l) => l.msg === 'upload stored');
    assert.deepEqual(stored.map((l) => [l.level, l.accountId, l.samples]),
      [['info', 'ann', 3], ['info', 'ann', 3], ['info', 'bob', 3], ['info', 'cy', 3]]);
    assert.ok(stored.every((l) => Number.isInteger(l.id)));
    const refused = log.lines.filter((l) => l.msg === 'upload refused');
    assert.deepEqual(refused.map((l) => [l.level, l.status, l.reason, l.address, l.accountId]), [
      ['warn', 429, 'upload rate of this account', '127.0.0.1', 'ann'],
      ['warn', 429, 'upload rate of this address', '127.0.0.1', undefined],
      ['warn', 400, 'invalid form', '127.0.0.2', undefined],
    ]);
    assert.equal(refused[2].field, 'accountId');
    assert.ok(!JSON.stringify(log.lines).includes('ann-1'), 'the idempotency key is never logged');
  } finally {
    await web.stop();
  }
});

test('an account stores at most its daily count in 24 hours, then again as the oldest of them turns a day old', async () => {
  let shift = 0;
  const web = await startWeb({ uploadLimits: { perDay: 3 }, now: () => Date.now() / 1000 + shift });
  try {
    const statuses = [];
    for (let i = 0; i < 4; i++) {
      const res = await post(web.url, { ...FORM, accountId: 'dee' }, { key: `dee-${i}` });
      statuses.push(res.status);
      if (i === 3) assert.ok(Number(res.retryAfter) > 86390 && Number(res.retryAfter) <= 86400, `Retry-After ${res.retryAfter}`);
    }
    assert.deepEqual(statuses, [200, 200, 200, 429]);
    assert.equal((await post(web.url, { ...FORM, accountId: 'dee' }, { key: 'dee-0' })).body.duplicate, true);
    assert.equal((await post(web.url, { ...FORM, accountId: 'eve' })).status, 200);
    shift = 24 * 3600 + 1;
    assert.equal((await post(web.url, { ...FORM, accountId: 'dee' }, { key: 'dee-3' })).status, 200);
    assert.equal(web.storage.listRecords({ accountId: 'dee' }).length, 4);
  } finally {
    await web.stop();
  }
});

test('uploads in progress are bounded: one more waits for none, it is told to come back in a second', async () => {
  const web = await startWeb({ uploadLimits: { inFlight: 2 } });
  try {
    const first = post(web.url, { ...FORM, accountId: 'slow-1' }, { hold: true });
    const second = post(web.url, { ...FORM, accountId: 'slow-2' }, { hold: true, from: '127.0.0.2' });
    await new Promise((r) => setTimeout(r, 100)); // both are being read
    const third = await post(web.url, { ...FORM, accountId: 'quick' }, { from: '127.0.0.3' });
    assert.deepEqual([third.status, third.retryAfter], [503, '1']);
    first.finish();
    assert.equal((await first.answer).status, 200);
    assert.equal((await post(web.url, { ...FORM, accountId: 'quick' }, { from: '127.0.0.3' })).status, 200);
    second.finish();
    assert.equal((await second.answer).status, 200);
    assert.deepEqual(web.storage.listRecords().map((r) => r.accountId).sort(), ['quick', 'slow-1', 'slow-2']);
  } finally {
    await web.stop();
  }
});
