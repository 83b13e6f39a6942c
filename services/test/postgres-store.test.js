'use strict';
// The PostgreSQL record store on a real PostgreSQL 15 server on loopback, started and stopped by the test.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { Client } = require('pg');
const { startPostgres } = require('../src/cluster/postgres');
const { openPostgresStorage } = require('../src/storage-postgres');

const BIN = process.env.RIDE_PG_BIN || '/usr/lib/postgresql/15/bin';
const missing = fs.existsSync(path.join(BIN, 'postgres')) ? false : `no PostgreSQL 15 in ${BIN} (./run setup installs it)`;

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

test('a database of the first two versions, one row per sample, is carried over whole', { skip: missing, timeout: 60000 }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-pg-store-'));
  // PostgreSQL runs as its own user when the tests run as root: it must reach the folder.
  fs.chmodSync(dir, 0o755);
  const pg = await startPostgres({ dir: path.join(dir, 'pg'), port: await freePort(), logDir: dir });
  try {
    // The schema as the first two versions left it, with their rows.
    const c = new Client({ connectionString: pg.url });
    await c.connect();
    try {
      await c.query(`CREATE TABLE schema_migrations (version TEXT PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())`);
      for (const v of ['001-records', '002-idempotency-key']) {
        await c.query(fs.readFileSync(path.join(__dirname, '..', 'migrations', 'postgres', `${v}.sql`), 'utf8'));
        await c.query('INSERT INTO schema_migrations (version) VALUES ($1)', [v]);
      }
      await c.query(`INSERT INTO records (account_id, start_time, sum_mileage, sum_duration, sum_calorie, device_type,
        turns, received_at) VALUES ('old', '2023-12-31 23:00:00', '3.25', 600, '50.5 kcal', 2, 40, '2024-01-01T00:00:00Z'),
        ('old', '2024-01-01 08:00:00', '1.00', 60, '5', 1, 0, '2024-01-01T09:00:00Z')`);
      await c.query(`INSERT INTO samples VALUES (1, 'pace', 1, '11.5'), (1, 'pace', 0, '10'), (1, 'rpm', 0, '22 spm')`);
    } finally {
      await c.end();
    }
    const store = await openPostgresStorage(pg.url);
    try {
      const records = await store.listRecords({ accountId: 'old' });
      assert.deepEqual(records.map((r) => [r.id, r.paceList, r.rpmList, r.sumCalorie]), [
        [2, [], [], '5'], [1, ['10', '11.5'], ['22 spm'], '50.5 kcal']]);
      const weeks = await store.weekTotals({ accountId: 'old' });
      assert.deepEqual(weeks, [
        { week: '2024-01-01', rides: 1, distanceKm: 1, durationS: 60, calorie: 5 },
        { week: '2023-12-25', rides: 1, distanceKm: 3.25, durationS: 600, calorie: 50.5 }]);
      const page = await store.ridesPage({ accountId: 'old', limit: 1 });
      assert.deepEqual(page.rides.map((r) => r.id), [2]);
      assert.deepEqual([page.newer, page.older], [false, true]);
      const older = await store.ridesPage({ accountId: 'old', before: 2, limit: 1 });
      assert.deepEqual(older.rides[0].paceChart, { count: 2, points: [10, 11.5] });
      // Rides stored now join the same week totals.
      await store.saveRecord({
        accountId: 'old', startTime: '2024-01-03 10:00:00', sumMileage: '2.00', sumDuration: 120, sumCalorie: '7',
        deviceType: 1, turns: 0, paceList: ['20'], rpmList: ['60 rpm'],
      });
      assert.deepEqual((await store.weekTotals({ accountId: 'old', weeks: ['2024-01-01'] }))[0],
        { week: '2024-01-01', rides: 2, distanceKm: 3, durationS: 180, calorie: 12 });
      const texts = await store.listRecordTexts({ accountId: 'old', limit: 1 });
      assert.deepEqual(JSON.parse(texts[0].json).rpmList, ['60 rpm']);
      // One record by its id or its key, the unit of its speeds (km/h for the old ones), an account's latest arrivals.
      const { id } = await store.saveRecord({
        accountId: 'old', startTime: '2024-01-04 10:00:00', sumMileage: '2.00', sumDuration: 120, sumCalorie: '7',
        deviceType: 2, turns: 40, speedUnit: 'mph', paceList: ['12.5', ''], rpmList: ['22'],
      }, 'key-4');
      const rec = await store.getRecord(id);
      assert.deepEqual([rec.speedUnit, rec.paceList, rec.turns], ['mph', ['12.5', ''], 40]);
      assert.deepEqual([(await store.getRecord(1)).speedUnit, await store.getRecord(99999)], ['km/h', null]);
      assert.deepEqual((await store.getRide(id)).paceChart, { count: 2, points: [12.5, null] });
      assert.deepEqual([await store.recordIdForKey('key-4'), await store.recordIdForKey('nope')], [id, null]);
      const receipts = await store.recentReceipts({ accountId: 'old', limit: 3 });
      assert.equal(receipts.length, 3);
      assert.ok(Date.parse(receipts[0]) >= Date.parse(receipts[1]) && Date.parse(receipts[2]) === Date.parse('2024-01-01T09:00:00Z'));
    } finally {
      await store.close();
    }
  } finally {
    await pg.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
