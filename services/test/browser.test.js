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

/** Chromium, headless, on a profile of its own; resolves to { browser, close() }. */
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  try {
    const browser = await puppeteer.launch({ executablePath: chromium, headless: false, args, timeout: 30000 });
    return {
      browser,
      async close() {
        await browser.close();
        fs.rmSync(profile, { recursive: true, force: true });
      },
    };
  } catch (err) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw err;
  }
}

test('the records page in chromium: charts drawn, units shown, every page reachable by its links', { skip: missing }, async () => {
  const srv = await startTestServer();
  let chrome;
  try {
    for (let i = 0; i < 24; i++) srv.storage.saveRecord(ride(i, { boat: i % 4 === 3 }));
    srv.storage.saveRecord(ride(0, { accountId: 'someone-else' }));
    chrome = await launch();
    const page = await chrome.browser.newPage();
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
    if (chrome) await chrome.close();
    await srv.stop();
  }
});

/**
 * What a page shows that could be cut or wrong, measured in the page: elements past the viewport's right edge,
 * chart texts outside their chart, table cells narrower than their text, the time axes' labels, each ride's facts
 * and speed unit.
 */
function layout() {
  const width = document.documentElement.clientWidth;
  const name = (e) => `${e.tagName.toLowerCase()}${e.className && typeof e.className === 'string' ? `.${e.className}` : ''} "${(e.textContent || '').trim().slice(0, 30)}"`;
  const outside = [...document.body.querySelectorAll('*')].filter((e) => {
    const r = e.getBoundingClientRect();
    return r.width > 0 && (r.right > width + 0.5 || r.left < -0.5);
  }).map(name);
  const cut = [];
  for (const svg of document.querySelectorAll('svg')) {
    const box = svg.getBoundingClientRect();
    for (const t of svg.querySelectorAll('text')) {
      const r = t.getBoundingClientRect();
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5) cut.push(name(t));
    }
  }
  const cells = [...document.querySelectorAll('td, th')].filter((c) => c.scrollWidth > c.clientWidth + 1).map(name);
  const smallest = Math.min(...[...document.querySelectorAll('svg text')].map((t) => t.getBoundingClientRect().height));
  return {
    width,
    scrollWidth: document.documentElement.scrollWidth,
    outside,
    cut,
    cells,
    smallestChartText: smallest,
    times: [...document.querySelectorAll('svg text.time')].map((t) => t.textContent),
    rides: [...document.querySelectorAll('section.ride')].map((sec) => ({
      id: sec.id,
      facts: sec.querySelector('p.facts').textContent,
      charts: [...sec.querySelectorAll('svg')].map((g) => g.getAttribute('aria-label')),
      lines: [...sec.querySelectorAll('path.series')].filter((p) => p.getTotalLength() > 20).length,
      links: [...sec.querySelectorAll('a')].map((a) => a.getAttribute('href')),
    })),
    text: document.body.innerText,
  };
}

test('on a phone (390 px) and a desktop (1280 px): the weekly chart, the table and every ride fit uncut, and each ride has its own page and files', { skip: missing, timeout: 120000 }, async () => {
  const srv = await startTestServer();
  let chrome;
  try {
    // Twelve weeks of rides, long and short, on the bike, in miles per hour, and on the rowing machine.
    const ids = [];
    for (let i = 0; i < 12; i++) {
      const day = new Date(Date.UTC(2024, 2, 4 + i * 7)).toISOString().slice(0, 10);
      const boat = i % 3 === 1;
      const hours = i === 11;
      const n = hours ? 1100 : 17 + i * 3; // the last ride: three hours
      ids.push(srv.storage.saveRecord({
        accountId: 'rider-1',
        startTime: `${day} 18:05:00`,
        sumMileage: hours ? '40.25' : (3.5 + i * 3.1).toFixed(2),
        sumDuration: n * 10 + 3,
        sumCalorie: hours ? '1234.5' : String(90 + i * 11),
        deviceType: boat ? 2 : 1,
        turns: boat ? 300 + i : 0,
        speedUnit: i % 3 === 2 ? 'mph' : 'km/h',
        paceList: Array.from({ length: n }, (_, k) => (18 + 9 * Math.sin(k / 4)).toFixed(1)),
        rpmList: Array.from({ length: n }, (_, k) => (boat ? `${22 + (k % 6)}` : `${68 + (k % 11)} rpm`)),
      }).id);
    }
    chrome = await launch();
    const page = await chrome.browser.newPage();
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    for (const width of [390, 1280]) {
      await page.setViewport({ width, height: 900, deviceScaleFactor: 1 });
      await page.goto(`${srv.url}/?accountId=rider-1`, { waitUntil: 'load' });
      const look = await page.evaluate(layout);
      await page.screenshot({ path: path.join(ARTIFACTS, `records-page-${width}.png`), fullPage: true });
      await page.screenshot({ path: path.join(ARTIFACTS, `records-page-${width}-top.png`) });
      assert.equal(look.scrollWidth, look.width, `${width} px: nothing wider than the screen`);
      assert.deepEqual(look.outside, [], `${width} px: elements past the edge`);
      assert.deepEqual(look.cut, [], `${width} px: chart texts cut`);
      assert.deepEqual(look.cells, [], `${width} px: table cells cut`);
      assert.ok(look.smallestChartText >= 8, `${width} px: chart texts ${look.smallestChartText} px high`);
      assert.ok(look.times.length > 20 && look.times.every((t) => /^(\d+:)?\d{1,2}:\d{2}$/.test(t)), `time axes: ${look.times}`);
      assert.ok(look.times.includes('3:00:00') && look.times.includes('0:00'), 'hours and minutes on the axes');
      assert.ok(!/\d min\b/.test(look.text), 'no decimal minutes');
      assert.equal(look.rides.length, 10);
      for (const r of look.rides) {
        const id = Number(r.id.slice('ride-'.length));
        const i = ids.indexOf(id);
        const boat = i % 3 === 1;
        assert.equal(/strokes/.test(r.facts), boat, `ride ${i}: strokes only on the rowing machine (${r.facts})`);
        assert.ok(!/turns/.test(r.facts), r.facts);
        assert.equal(r.charts[0], `speed (${i % 3 === 2 ? 'mph' : 'km/h'})`, `ride ${i}'s speed in the unit sent`);
        assert.equal(r.charts[1], boat ? 'stroke rate (strokes/min)' : 'cadence (rpm)');
        assert.equal(r.lines, 2);
        assert.deepEqual(r.links, [`/rides/${id}`, `/velto/api/records/${id}.fit`, `/velto/api/records/${id}.csv`]);
      }
      for (const unit of ['Weekly totals', '40.25 km', '3:03:23', '1234.5 kcal']) assert.ok(look.text.includes(unit), `"${unit}" shown`);

      // A ride's own page, by the link of its title: its charts drawn large, its files.
      await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click(`#ride-${ids[11]} h3 a`)]);
      const one = await page.evaluate(layout);
      await page.screenshot({ path: path.join(ARTIFACTS, `ride-page-${width}.png`), fullPage: true });
      assert.equal(one.scrollWidth, one.width);
      assert.deepEqual([one.outside, one.cut], [[], []]);
      assert.ok(one.smallestChartText >= 8, `${width} px: the ride's chart texts ${one.smallestChartText} px high`);
      assert.deepEqual(one.rides.map((r) => [r.charts, r.lines]), [[['speed (mph)', 'cadence (rpm)'], 2]]);
      for (const [href, type] of [[`/velto/api/records/${ids[11]}.fit`, 'application/vnd.ant.fit'], [`/velto/api/records/${ids[11]}.csv`, 'text/csv; charset=utf-8']]) {
        assert.ok(one.rides[0].links.includes(href), href);
        const res = await fetch(`${srv.url}${href}`);
        assert.deepEqual([res.status, res.headers.get('content-type')], [200, type]);
      }
      assert.ok(one.text.includes('40.25 km · 3:03:23 · 1234.5 kcal · bike / treadmill'), one.text);
    }
    for (const p of ['/rides/99999', '/rides/0', '/rides/x']) assert.equal((await fetch(`${srv.url}${p}`)).status, 404, p);
    assert.equal((await fetch(`${srv.url}/rides/${ids[0]}?units=furlongs`)).status, 400);
  } finally {
    if (chrome) await chrome.close();
    await srv.stop();
  }
});
