'use strict';
// A real cluster on loopback: Redis, PostgreSQL, two nodes and HAProxy, started and stopped by the test.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { io } = require('socket.io-client');
const { startCluster } = require('../src/cluster');
const { next, sleep } = require('./helpers');

function scratch(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `ride-cluster-${name}-`));
  // PostgreSQL runs as its own user when the tests run as root: it must reach the folder.
  fs.chmodSync(dir, 0o755);
  return dir;
}

async function getJson(port, p) {
  const res = await fetch(`http://127.0.0.1:${port}${p}`);
  return { status: res.status, body: await res.json() };
}

const FORM = new URLSearchParams({
  accountId: 'cluster-rider', startTime: '2026-03-04 05:06:07', sumMileage: '3.25', sumDuration: '600',
  sumCalorie: '41.00', deviceType: '1', turns: '12', paceList: '20.5,21.0', rpmList: '70,72',
}).toString();

test('a cluster of two nodes behind the proxy', { timeout: 90000 }, async (t) => {
  const dataDir = scratch('two');
  const cluster = await startCluster({ nodes: 2, dataDir });
  const clients = [];
  t.after(async () => {
    clients.forEach((c) => c.disconnect());
    await cluster.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  const connect = (nsp, opts = {}) => {
    const c = io(`${cluster.url}${nsp}`, { transports: ['websocket'], forceNew: true, ...opts });
    clients.push(c);
    return c;
  };

  await t.test('every node answers its health check with its stores up, and so does the proxy', async () => {
    for (const n of cluster.nodes) {
      const { status, body } = await getJson(n.port, '/health');
      assert.equal(status, 200);
      assert.deepEqual(body, { ok: true, node: n.name, checks: { records: 'up', redis: 'up' } });
    }
    const { status } = await getJson(cluster.port, '/health');
    assert.equal(status, 200);
  });

  await t.test('a record uploaded through the proxy is listed by every node on its own port', async () => {
    const res = await fetch(`${cluster.url}/velto/api/saveUserSportData`, {
      method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: FORM,
    });
    assert.equal(res.status, 200);
    const { id } = await res.json();
    // Uploads straight to each node land in the same store too.
    for (const n of cluster.nodes) {
      const r = await fetch(`http://127.0.0.1:${n.port}/velto/api/saveUserSportData`, {
        method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: FORM,
      });
      assert.equal(r.status, 200);
    }
    for (const n of cluster.nodes) {
      const { body } = await getJson(n.port, '/velto/api/records?accountId=cluster-rider');
      assert.equal(body.records.length, 1 + cluster.nodes.length);
      const first = body.records.find((r) => r.id === id);
      assert.deepEqual({ ...first, receivedAt: undefined }, {
        id, accountId: 'cluster-rider', startTime: '2026-03-04 05:06:07', sumMileage: '3.25', sumDuration: 600,
        sumCalorie: '41.00', deviceType: 1, turns: 12, paceList: ['20.5', '21.0'], rpmList: ['70', '72'],
        receivedAt: undefined,
      });
    }
  });

  await t.test('the records page and the paged list come from the shared store on every node', async () => {
    for (const n of cluster.nodes) {
      const res = await fetch(`http://127.0.0.1:${n.port}/?accountId=cluster-rider`);
      assert.equal(res.status, 200);
      const html = await res.text();
      assert.match(html, /Week of 2026-03-02 <span class="total">3 rides · 9\.75 km · 0:30:00 · 123 kcal/);
      assert.match(html, /aria-label="speed \(km\/h\)"/);
      const first = await getJson(n.port, '/velto/api/records?accountId=cluster-rider&limit=2');
      assert.equal(first.body.records.length, 2);
      const rest = await getJson(n.port, `/velto/api/records?accountId=cluster-rider&before=${first.body.nextBefore}`);
      assert.equal(rest.body.records.length, 1);
      assert.equal(rest.body.nextBefore, undefined);
      assert.deepEqual(rest.body.records[0].rpmList, ['70', '72']);
    }
  });

  await t.test('one idempotency key stores one record, whichever nodes it reaches, even at once', async () => {
    const headers = { 'Content-Type': 'application/x-www-form-urlencoded', 'Idempotency-Key': 'cluster-key-1' };
    const answers = await Promise.all([...cluster.nodes, ...cluster.nodes].map(async (n) => {
      const r = await fetch(`http://127.0.0.1:${n.port}/velto/api/saveUserSportData`, {
        method: 'POST', headers, body: FORM.replace('cluster-rider', 'keyed-rider'),
      });
      assert.equal(r.status, 200);
      return r.json();
    }));
    assert.equal(new Set(answers.map((a) => a.id)).size, 1);
    assert.equal(answers.filter((a) => !a.duplicate).length, 1);
    const { body } = await getJson(cluster.nodes[1].port, '/velto/api/records?accountId=keyed-rider');
    assert.equal(body.records.length, 1);
  });

  await t.test('a killed node: its riders reconnect through the proxy within 5 s', async () => {
    const riders = [0, 1, 2, 3].map(() => connect('/sprite/roadRaceRoom'));
    await Promise.all(riders.map((c) => (c.connected ? null : next(c, 'connect', 5000))));
    const dropAt = new Map();
    for (const c of riders) c.once('disconnect', () => dropAt.set(c, Date.now()));
    await cluster.nodes[0].kill();
    // Round robin put half of the riders on the killed node.
    const until = Date.now() + 3000;
    while (dropAt.size < 2 && Date.now() < until) await sleep(20);
    assert.equal(dropAt.size, 2, 'the riders of the killed node lose their connection');
    await Promise.all(riders.map((c) => (c.connected ? null : next(c, 'connect', 5000))));
    for (const [, at] of dropAt) assert.ok(Date.now() - at < 5000, `reconnected ${Date.now() - at} ms after the drop`);
    // They ride on: the free ride answers on the node that is left.
    for (const c of riders) {
      c.emit('requstStart', { nickName: 'after' });
      await next(c, 'mySocketId', 2000);
    }
  });
});

test('bin/cluster.js prints one line per node and stops everything on SIGTERM', { timeout: 60000 }, async () => {
  const dataDir = scratch('cli');
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'bin', 'cluster.js'), '--port', '0', '--nodes', '2',
    '--data', dataDir], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  try {
    const deadline = Date.now() + 40000;
    while (!/^listening http:\/\/127\.0\.0\.1:\d+$/m.test(out)) {
      assert.ok(Date.now() < deadline && child.exitCode === null, `no "listening" line: ${out}\n${err}`);
      await sleep(100);
    }
    const lines = out.trim().split('\n');
    assert.equal(lines.length, 3);
    const nodes = lines.slice(0, 2).map((l, i) => {
      const m = /^node (\d+) pid (\d+) port (\d+)$/.exec(l);
      assert.ok(m, l);
      assert.equal(Number(m[1]), i + 1);
      return { pid: Number(m[2]), port: Number(m[3]) };
    });
    for (const n of nodes) assert.equal((await getJson(n.port, '/health')).status, 200);
    const exited = new Promise((r) => child.once('exit', (code) => r(code)));
    child.kill('SIGTERM');
    assert.equal(await exited, 0);
    for (const n of nodes) assert.throws(() => process.kill(n.pid, 0), { code: 'ESRCH' });
    await assert.rejects(fetch(`http://127.0.0.1:${nodes[0].port}/health`));
  } finally {
    if (child.exitCode === null) child.kill('SIGKILL');
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
