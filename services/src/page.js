'use strict';
// The records page: a page of rides, newest first, grouped by week with each week's totals, each ride with
// inline SVG charts of its speed and cadence; the latest weeks' totals as a bar chart. No scripts.

const KM_PER_MILE = 1.609344;

function esc(s) {
  return String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

/** Distance units of a page: metric by default, imperial with units=mi (speeds stay in the unit sent). */
const UNITS = {
  km: { key: 'km', distance: 'km', fromKm: (x) => x },
  mi: { key: 'mi', distance: 'mi', fromKm: (x) => x / KM_PER_MILE },
};

const W = 480;
const H = 140;

// Shared by the records page and a ride's page; narrow screens get smaller margins, and nothing is wider than
// the screen.
const STYLE = `
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #f6f6f6; }
h1, h2, h3, p { overflow-wrap: anywhere; }
.ride { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 0.5em 1em 1em; margin-bottom: 1em; }
.ride h3 { font-size: 1em; margin: 0.4em 0; }
h2.week { font-size: 1.1em; margin: 1.2em 0 0.5em; }
h2.week .total { font-weight: normal; color: #444; }
.charts { display: flex; flex-wrap: wrap; gap: 8px; }
.charts svg { flex: 1 1 320px; }
table.weeks { border-collapse: collapse; margin: 0.5em 0 1em; background: #fff; font-size: 0.9em; }
table.weeks td, table.weeks th { border: 1px solid #ddd; padding: 0.25em 0.5em; text-align: right; white-space: nowrap; }
nav { margin: 1em 0; display: flex; flex-wrap: wrap; gap: 0.5em 1.5em; }
@media (max-width: 600px) {
  body { margin: 0.6em; }
  .ride { padding: 0.4em 0.6em 0.6em; }
  table.weeks td, table.weeks th { padding: 0.2em 0.3em; }
}
`;

/** Round numbers for an axis: 0 to a "nice" maximum at or above `max`. */
function niceMax(max) {
  if (!(max > 0)) return 1;
  const step = 10 ** Math.floor(Math.log10(max));
  for (const m of [1, 2, 2.5, 5, 10]) if (m * step >= max) return m * step;
  return 10 * step;
}

const fmt = (x) => String(+x.toFixed(2));

/** A time as m:ss, or h:mm:ss from an hour on. */
function clockText(seconds) {
  const s = Math.max(0, Math.round(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${sec}` : `${m}:${sec}`;
}

const TIME_STEPS = [10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];

/** Round times for a time axis of `seconds`: at most five ticks after 0. */
function timeTicks(seconds) {
  if (!(seconds > 0)) return [0];
  const step = TIME_STEPS.find((st) => seconds / st <= 5) || Math.ceil(seconds / 5 / 86400) * 86400;
  const ticks = [];
  for (let t = 0; t <= seconds + 1e-9; t += step) ticks.push(t);
  return ticks;
}

/** The svg element of a chart: as wide as its box allows, up to its own width, never wider than the screen. */
const svgHead = (w, h, label, maxWidth = w) => `<svg xmlns="http://www.w3.org/2000/svg" class="chart" viewBox="0 0 ${w} ${h}" `
  + `preserveAspectRatio="xMinYMin meet" role="img" aria-label="${esc(label)}" style="width:100%;max-width:${maxWidth}px;height:auto">`
  + `<rect x="0.5" y="0.5" width="${w - 1}" height="${h - 1}" fill="#fff" stroke="#ccc"/>`
  + `<text x="8" y="17" font-size="13" font-family="sans-serif" fill="#333">${esc(label)}</text>`;

/**
 * A line chart of a series (numbers, null where a sample could not be read) spread evenly over `seconds`, values
 * scaled by `scale`; gaps break the line. The time axis reads in minutes and seconds.
 */
function chart(title, unit, series, seconds, color, scale = (x) => x, { width = W, height = H, maxWidth = width } = {}) {
  const label = `${title} (${unit})`;
  const head = svgHead(width, height, label, maxWidth);
  const values = series.points.map((v) => (v === null ? null : scale(v)));
  const finite = values.filter((v) => v !== null);
  if (finite.length === 0) {
    return `${head}<text x="${width / 2}" y="${height / 2 + 4}" font-size="12" font-family="sans-serif" text-anchor="middle" fill="#999">no samples</text></svg>`;
  }
  const lo = Math.min(0, ...finite);
  const hi = niceMax(Math.max(...finite));
  const x0 = 46;
  const x1 = width - 14;
  const y0 = height - 22;
  const y1 = 26;
  const n = values.length;
  const span = seconds > 0 ? seconds : n;
  const tAt = (i) => (seconds > 0 ? (seconds * i) / n : i);
  const xAt = (i) => (n === 1 ? x0 : x0 + ((x1 - x0) * tAt(i)) / span);
  const xOfTime = (t) => x0 + ((x1 - x0) * t) / span;
  const yAt = (v) => y0 - ((y0 - y1) * (v - lo)) / (hi - lo || 1);
  let d = '';
  let pen = false;
  const dots = [];
  values.forEach((v, i) => {
    if (v === null) {
      pen = false;
      return;
    }
    const isolated = (i === 0 || values[i - 1] === null) && (i === n - 1 || values[i + 1] === null);
    if (isolated) dots.push(`<circle cx="${xAt(i).toFixed(1)}" cy="${yAt(v).toFixed(1)}" r="2.5" fill="${color}"/>`);
    d += `${pen ? 'L' : 'M'}${xAt(i).toFixed(1)} ${yAt(v).toFixed(1)}`;
    pen = true;
  });
  const axisText = (x, y, anchor, t, cls = '') => `<text${cls ? ` class="${cls}"` : ''} x="${x}" y="${y}" font-size="12" font-family="sans-serif" text-anchor="${anchor}" fill="#555">${esc(t)}</text>`;
  const ticks = seconds > 0 ? timeTicks(seconds) : [];
  const timeAxis = ticks.map((t, k) => {
    const x = xOfTime(t);
    const anchor = k === 0 ? 'start' : x > x1 - 16 ? 'end' : 'middle';
    return `<line x1="${x.toFixed(1)}" y1="${y0}" x2="${x.toFixed(1)}" y2="${y0 + 3}" stroke="#999"/>`
      + axisText(x.toFixed(1), height - 7, anchor, clockText(t), 'time');
  }).join('');
  const axes = `<line x1="${x0}" y1="${y0}" x2="${x1}" y2="${y0}" stroke="#999"/>`
    + `<line x1="${x0}" y1="${y0}" x2="${x0}" y2="${y1}" stroke="#999"/>`
    + `<line x1="${x0}" y1="${((y0 + y1) / 2).toFixed(1)}" x2="${x1}" y2="${((y0 + y1) / 2).toFixed(1)}" stroke="#eee"/>`
    + axisText(x0 - 4, y1 + 4, 'end', fmt(hi))
    + axisText(x0 - 4, ((y0 + y1) / 2 + 3).toFixed(1), 'end', fmt((hi + lo) / 2))
    + axisText(x0 - 4, y0 + 3, 'end', fmt(lo))
    + timeAxis;
  return `${head}${axes}<path class="series" fill="none" stroke="${color}" stroke-width="2" d="${d}"/>${dots.join('')}</svg>`;
}

/** Bars of the weeks' distances, oldest on the left. */
function weeksChart(weeks, units) {
  const label = `distance per week (${units.distance})`;
  const head = svgHead(W, H, label);
  if (weeks.length === 0) return `${head}</svg>`;
  const list = [...weeks].reverse();
  const values = list.map((w) => units.fromKm(w.distanceKm));
  const hi = niceMax(Math.max(...values));
  const x0 = 46;
  const x1 = W - 10;
  const y0 = H - 22;
  const y1 = 26;
  const slot = (x1 - x0) / list.length;
  // Week labels stay readable on a phone: every other one when there are many.
  const labelEvery = list.length > 8 ? 2 : 1;
  const bars = list.map((w, i) => {
    const h = Math.max(0, ((y0 - y1) * values[i]) / hi);
    const x = x0 + i * slot + slot * 0.15;
    return `<rect class="bar" x="${x.toFixed(1)}" y="${(y0 - h).toFixed(1)}" width="${(slot * 0.7).toFixed(1)}" height="${h.toFixed(1)}" fill="#3a8f5c"><title>${esc(`${w.week}: ${fmt(values[i])} ${units.distance}`)}</title></rect>`
      + ((list.length - 1 - i) % labelEvery === 0
        ? `<text x="${(x0 + (i + 0.5) * slot).toFixed(1)}" y="${H - 7}" font-size="12" font-family="sans-serif" text-anchor="middle" fill="#555">${esc(w.week.slice(5))}</text>`
        : '');
  });
  return `${head}<line x1="${x0}" y1="${y0}" x2="${x1}" y2="${y0}" stroke="#999"/>`
    + `<text x="${x0 - 4}" y="${y1 + 4}" font-size="12" font-family="sans-serif" text-anchor="end" fill="#555">${fmt(hi)}</text>`
    + `<text x="${x0 - 4}" y="${y0 + 3}" font-size="12" font-family="sans-serif" text-anchor="end" fill="#555">0</text>`
    + `${bars.join('')}</svg>`;
}

function formatDuration(s) {
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = s % 60;
  return `${h}:${String(m).padStart(2, '0')}:${String(sec).padStart(2, '0')}`;
}

const distance = (km, units) => `${units.fromKm(km).toFixed(2)} ${units.distance}`;

/** The calorie text as the machine showed it, with "kcal" added to a bare number. */
function calories(text) {
  return /^\s*[+-]?(\d+(\.\d*)?|\.\d+)\s*$/.test(text) ? `${text.trim()} kcal` : text;
}

function weekLine(w, units) {
  return `${w.rides} ${w.rides === 1 ? 'ride' : 'rides'} · ${distance(w.distanceKm, units)} · ${formatDuration(w.durationS)} · ${fmt(w.calorie)} kcal`;
}

/** What the machine was, and the words for its cadence. */
function machine(r) {
  return r.deviceType === 2
    ? { name: 'rowing', cadence: ['stroke rate', 'strokes/min'] }
    : { name: 'bike / treadmill', cadence: ['cadence', 'rpm'] };
}

/** The unit the ride's speed samples were sent in (records from before it was sent: km/h). */
const speedUnitOf = (r) => (r.speedUnit === 'mph' ? 'mph' : 'km/h');

/**
 * The seconds a ride's chart spans: its duration, or ten seconds a sample when the list is longer, so that each
 * sample sits where the ride's FIT file puts it (samples spread evenly over the ride).
 */
const chartSeconds = (r, count) => Math.max(Number(r.sumDuration) || 0, count * 10);

/** The line under a ride's title: distance, time, calories, machine, strokes on the rowing machine. */
function rideFacts(r, units) {
  const m = machine(r);
  return [distance(Number(r.sumMileage) || 0, units), formatDuration(r.sumDuration), calories(r.sumCalorie), m.name,
    ...(r.deviceType === 2 ? [`${r.turns} strokes`] : [])].map(esc).join(' · ');
}

/** The ride's two charts: speed as the machine showed it, and cadence (stroke rate on the rowing machine). */
function rideCharts(r, size) {
  const m = machine(r);
  const seconds = chartSeconds(r, Math.max(r.paceChart.count, r.rpmChart.count));
  return chart('speed', speedUnitOf(r), r.paceChart, seconds, '#1f6fd1', undefined, size)
    + chart(m.cadence[0], m.cadence[1], r.rpmChart, seconds, '#d1701f', undefined, size);
}

/** Links to the ride's files. */
const downloads = (r) => `<a class="download" href="/velto/api/records/${esc(r.id)}.fit" download>FIT</a> · `
  + `<a class="download" href="/velto/api/records/${esc(r.id)}.csv" download>CSV</a>`;

function rideSection(r, units) {
  const keep = units.key === 'km' ? '' : `?units=${units.key}`;
  return `<section class="ride" id="ride-${esc(r.id)}">
<h3><a href="/rides/${esc(r.id)}${keep}">${esc(r.startTime)}</a> · ${esc(r.accountId)}</h3>
<p class="facts">${rideFacts(r, units)} · ${downloads(r)}</p>
<div class="charts">${rideCharts(r)}</div>
</section>`;
}

/**
 * Rides grouped by week, in page order, each group headed by its whole week's totals; `pause` is awaited after
 * each ride, so that drawing a page's charts never holds the event loop for long.
 */
async function rideGroups(rides, weekTotals, units, pause) {
  const byWeek = new Map(weekTotals.map((w) => [w.week, w]));
  const out = [];
  let current = null;
  for (const r of rides) {
    if (r.week !== current) {
      current = r.week;
      const w = byWeek.get(r.week);
      out.push(`<h2 class="week">Week of ${esc(r.week)}${w ? ` <span class="total">${esc(weekLine(w, units))}</span>` : ''}</h2>`);
    }
    out.push(rideSection(r, units));
    await pause();
  }
  return out.join('\n');
}

/** A link to the page with `query` (a URLSearchParams-ready object; undefined members left out). */
function href(query) {
  const q = new URLSearchParams(Object.entries(query).filter(([, v]) => v !== undefined && v !== null).map(([k, v]) => [k, String(v)]));
  const s = q.toString();
  return s ? `/?${s}` : '/';
}

/**
 * The page. `page` is { rides, newer, older } (see storage.ridesPage), `weeks` the totals of the page's weeks,
 * `latestWeeks` those of the latest weeks; accountId, units ("km" or "mi") and position ({ before } or { after })
 * as asked. `pause` (awaited between rides) lets other work run meanwhile. Resolves to the HTML text.
 */
/** A page's opening up to its <body>: the title and the shared style, with any of the page's own after it. */
function pageHead(title, extraStyle = '') {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${esc(title)}</title>
<style>${STYLE}${extraStyle}</style>
</head>
<body>
`;
}

async function recordsPage({
  page, weeks, latestWeeks, accountId, units: unitsKey = 'km', position = {},
}, { pause = async () => {} } = {}) {
  const units = UNITS[unitsKey] || UNITS.km;
  const title = accountId === undefined ? 'Rides' : `Rides of ${accountId}`;
  const keep = { accountId, units: units.key === 'km' ? undefined : units.key };
  const { rides } = page;
  const unitLinks = Object.values(UNITS).map((u) => (u.key === units.key
    ? `<strong>${u.distance}</strong>`
    : `<a href="${esc(href({ ...keep, ...position, units: u.key === 'km' ? undefined : u.key }))}">${u.distance}</a>`)).join(' · ');
  const nav = [
    page.newer && rides.length ? `<a rel="prev" href="${esc(href({ ...keep, after: rides[0].id }))}">← newer rides</a>` : '',
    page.newer ? `<a href="${esc(href(keep))}">newest</a>` : '',
    page.older && rides.length ? `<a rel="next" href="${esc(href({ ...keep, before: rides[rides.length - 1].id }))}">older rides →</a>` : '',
  ].filter(Boolean).join(' ');
  const weekRows = latestWeeks.map((w) => `<tr><td>${esc(w.week)}</td><td>${w.rides}</td><td>${esc(units.fromKm(w.distanceKm).toFixed(2))}</td><td>${esc(formatDuration(w.durationS))}</td><td>${esc(fmt(w.calorie))}</td></tr>`).join('\n');
  const body = rides.length === 0
    ? '<p>No rides recorded yet.</p>'
    : await rideGroups(rides, weeks, units, pause);
  return `${pageHead(title)}<h1>${esc(title)}</h1>
<p class="units">Units: ${unitLinks}. Each ride's speed is drawn in the unit its machine showed; cadence in rpm
(strokes/min on the rowing machine).</p>
<section class="weeks">
<h2>Weekly totals</h2>
${weeksChart(latestWeeks, units)}
<table class="weeks"><thead><tr><th>week of</th><th>rides</th><th>${units.distance}</th><th>time</th><th>kcal</th></tr></thead>
<tbody>
${weekRows}
</tbody></table>
</section>
<nav>${nav}</nav>
${body}
<nav>${nav}</nav>
</body>
</html>
`;
}

module.exports = {
  recordsPage, pageHead, chart, esc, UNITS, STYLE, rideFacts, rideCharts, downloads, machine, clockText, timeTicks, formatDuration,
};
