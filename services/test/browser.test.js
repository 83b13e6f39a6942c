'use strict';
// The records page in a real browser: Debian's chromium, headless, driven by puppeteer-core. Checks that the
// charts are drawn, the units shown and every page reachable through its links; keeps a screenshot in
// build/test-artifacts/ (or $RIDE_TEST_ARTIFACTS).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startTestServer } = require('./helpers');

const ARTIFACTS = process.env.RIDE_TEST_ARTIFACTS || path.join(__dirname, '..', '..', 'build', 'test-artifacts');

function findChromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch { /* next */ }
    }
  }
  return null;
}

let puppeteer = null;
try {
  puppeteer = require('puppeteer-core');
} catch { /* reported below */ }
const chromium = findChromium();
const missing = !chromium ? 'chromium is not on PATH (./run setup installs it)'
  : !puppeteer ? 'puppeteer-core is not installed (./run setup installs it)' : false;

function ride(i, { accountId = 'rider-1', boat = false } = {}) {
  // 24 rides of rider-1 over four weeks of May 2024, every fourth one on the boat.
  const day = 1 + i;
  const n = 30 + i * 7;
  return {
    accountId,
    startTime: `2024-05-${String(day).padStart(2, '0')} 07:30:00`,
    sumMileage: (5 + i / 2).toFixed(2),
    sumDuration: n * 10,
    sumCalorie: i % 3 === 0 ? `${100 + i} kcal` : String(100 + i),
    deviceType: boat ? 2 : 1,
    turns: boat ? 200 + i : 0,
    paceList: Array.from({ length: n }, (_, k) => (k === 5 ? 'nan' : (20 + 8 * Math.sin(k / 5)).toFixed(1))),
    rpmList: Array.from({ length: n }, (_, k) => (boat ? `${24 + (k % 5)}` : `${70 + (k % 9)} rpm`)),
  };
}

test('the records page in chromium: charts drawn, units shown, every page reachable by its links', { skip: missing }, async () => {
  const srv = await startTestServer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-chromium-'));
  let browser;
  try {
    for (let i = 0; i < 24; i++) srv.storage.saveRecord(ride(i, { boat: i % 4 === 3 }));
    srv.storage.saveRecord(ride(0, { accountId: 'someone-else' }));
    const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: chromium, headless: false, args, timeout: 30000 });
    const page = await browser.newPage();
    await page.setViewport({ width: 1100, height: 1400 });
    const blocked = [];
    page.on('request', (r) => { if (!r.url().startsWith(srv.url)) blocked.push(r.url()); });

    await page.goto(`${srv.url}/?accountId=rider-1`, { waitUntil: 'load' });
    const look = () => page.evaluate(() => {
      const drawn = (sel) => [...document.querySelectorAll(sel)].filter((e) => {
        const b = e.getBBox();
        return b.width > 0 && b.height > 0;
      }).length;
      return {
        text: document.body.innerText,
        rides: [...document.querySelectorAll('section.ride')].map((s) => s.id),
        charts: document.querySelectorAll('section.ride svg').length,
        lines: drawn('path.series'),
        lineLengths: [...document.querySelectorAll('path.series')].map((p) => p.getTotalLength()),
        bars: drawn('rect.bar'),
        scripts: document.scripts.length,
        older: document.querySelector('a[rel=next]') !== null,
        newer: document.querySelector('a[rel=prev]') !== null,
      };
    });
    const first = await look();
    assert.equal(first.rides.length, 10);
    assert.equal(first.charts, 20, 'two charts per ride');
    assert.equal(first.lines, 20, 'every chart draws its line');
    assert.ok(first.lineLengths.every((l) => l > 50), `line lengths ${first.lineLengths}`);
    assert.equal(first.bars, 4, 'one bar per week with rides');
    assert.equal(first.scripts, 0);
    for (const unit of ['km/h', 'rpm', 'strokes/min', ' km', 'kcal', 'Weekly totals', 'Week of 2024-05-20']) {
      assert.ok(first.text.includes(unit), `"${unit}" shown`);
    }
    assert.match(first.text, /Week of 2024-05-20\s+5 rides · 77\.50 km/);
    assert.ok(!first.text.includes('someone-else'));
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, 'records-page.png'), fullPage: true });

    // Older pages by their links, down to the last; then newer ones back up to the first.
    const seen = [...first.rides];
    let now = first;
    while (now.older) {
      await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('a[rel=next]')]);
      now = await look();
      assert.ok(now.rides.length > 0 && now.lines === now.rides.length * 2);
      seen.push(...now.rides);
    }
    assert.equal(seen.length, 24);
    assert.equal(new Set(seen).size, 24, 'each ride on one page only');
    while (now.newer) {
      await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('a[rel=prev]')]);
      now = await look();
    }
    assert.deepEqual(now.rides, first.rides);

    // Miles: distances and speeds change unit, the page stays where it was.
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('p.units a')]);
    const miles = await look();
    assert.deepEqual(miles.rides, first.rides);
    for (const unit of [' mi', 'rpm', 'km/h']) assert.ok(miles.text.includes(unit), `"${unit}" shown`);
    assert.ok(!/\d km\b/.test(miles.text));
    assert.match(miles.text, /5 rides · 48\.16 mi/);
    await page.screenshot({ path: path.join(ARTIFACTS, 'records-page-miles.png'), fullPage: true });
    assert.deepEqual(blocked, [], 'the page loads nothing from elsewhere');
  } finally {
    if (browser) await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    await srv.stop();
  }
});
