'use strict';
// The records page: a page of rides, newest first, grouped by week with each week's totals, each ride with
// inline SVG charts of its speed and cadence; the latest weeks' totals as a bar chart. No scripts.

const KM_PER_MILE = 1.609344;

function esc(s) {
  return String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

/** Distance and speed units of a page: metric by default, imperial with units=mi. */
const UNITS = {
  km: { key: 'km', distance: 'km', speed: 'km/h', fromKm: (x) => x },
  mi: { key: 'mi', distance: 'mi', speed: 'mph', fromKm: (x) => x / KM_PER_MILE },
};

const W = 480;
const H = 132;

/** Round numbers for an axis: 0 to a "nice" maximum at or above `max`. */
function niceMax(max) {
  if (!(max > 0)) return 1;
  const step = 10 ** Math.floor(Math.log10(max));
  for (const m of [1, 2, 2.5, 5, 10]) if (m * step >= max) return m * step;
  return 10 * step;
}

const fmt = (x) => String(+x.toFixed(2));

/**
 * A line chart of a series (numbers, null where a sample could not be read) spread over `seconds`, values
 * scaled by `scale`; gaps break the line.
 */
function chart(title, unit, series, seconds, color, scale = (x) => x) {
  const label = `${title} (${unit})`;
  const head = `<svg xmlns="http://www.w3.org/2000/svg" class="chart" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}" role="img" aria-label="${esc(label)}">`
    + `<rect x="0.5" y="0.5" width="${W - 1}" height="${H - 1}" fill="#fff" stroke="#ccc"/>`
    + `<text x="8" y="15" font-size="11" font-family="sans-serif" fill="#333">${esc(label)}</text>`;
  const values = series.points.map((v) => (v === null ? null : scale(v)));
  const finite = values.filter((v) => v !== null);
  if (finite.length === 0) {
    return `${head}<text x="${W / 2}" y="${H / 2 + 4}" font-size="12" font-family="sans-serif" text-anchor="middle" fill="#999">no samples</text></svg>`;
  }
  const lo = Math.min(0, ...finite);
  const hi = niceMax(Math.max(...finite));
  const x0 = 44;
  const x1 = W - 10;
  const y0 = H - 20;
  const y1 = 24;
  const n = values.length;
  const xAt = (i) => (n === 1 ? (x0 + x1) / 2 : x0 + ((x1 - x0) * i) / (n - 1));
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
  const minutes = seconds / 60;
  const axisText = (x, y, anchor, t) => `<text x="${x}" y="${y}" font-size="10" font-family="sans-serif" text-anchor="${anchor}" fill="#666">${esc(t)}</text>`;
  const axes = `<line x1="${x0}" y1="${y0}" x2="${x1}" y2="${y0}" stroke="#999"/>`
    + `<line x1="${x0}" y1="${y0}" x2="${x0}" y2="${y1}" stroke="#999"/>`
    + `<line x1="${x0}" y1="${((y0 + y1) / 2).toFixed(1)}" x2="${x1}" y2="${((y0 + y1) / 2).toFixed(1)}" stroke="#eee"/>`
    + axisText(x0 - 4, y1 + 4, 'end', fmt(hi))
    + axisText(x0 - 4, ((y0 + y1) / 2 + 3).toFixed(1), 'end', fmt((hi + lo) / 2))
    + axisText(x0 - 4, y0 + 3, 'end', fmt(lo))
    + axisText(x0, H - 6, 'start', '0')
    + axisText(x1, H - 6, 'end', `${fmt(minutes)} min`);
  return `${head}${axes}<path class="series" fill="none" stroke="${color}" stroke-width="2" d="${d}"/>${dots.join('')}</svg>`;
}

/** Bars of the weeks' distances, oldest on the left. */
function weeksChart(weeks, units) {
  const label = `distance per week (${units.distance})`;
  const head = `<svg xmlns="http://www.w3.org/2000/svg" class="chart" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}" role="img" aria-label="${esc(label)}">`
    + `<rect x="0.5" y="0.5" width="${W - 1}" height="${H - 1}" fill="#fff" stroke="#ccc"/>`
    + `<text x="8" y="15" font-size="11" font-family="sans-serif" fill="#333">${esc(label)}</text>`;
  if (weeks.length === 0) return `${head}</svg>`;
  const list = [...weeks].reverse();
  const values = list.map((w) => units.fromKm(w.distanceKm));
  const hi = niceMax(Math.max(...values));
  const x0 = 44;
  const x1 = W - 10;
  const y0 = H - 20;
  const y1 = 24;
  const slot = (x1 - x0) / list.length;
  const bars = list.map((w, i) => {
    const h = Math.max(0, ((y0 - y1) * values[i]) / hi);
    const x = x0 + i * slot + slot * 0.15;
    return `<rect class="bar" x="${x.toFixed(1)}" y="${(y0 - h).toFixed(1)}" width="${(slot * 0.7).toFixed(1)}" height="${h.toFixed(1)}" fill="#3a8f5c"><title>${esc(`${w.week}: ${fmt(values[i])} ${units.distance}`)}</title></rect>`
      + `<text x="${(x0 + (i + 0.5) * slot).toFixed(1)}" y="${H - 6}" font-size="9" font-family="sans-serif" text-anchor="middle" fill="#666">${esc(w.week.slice(5))}</text>`;
  });
  return `${head}<line x1="${x0}" y1="${y0}" x2="${x1}" y2="${y0}" stroke="#999"/>`
    + `<text x="${x0 - 4}" y="${y1 + 4}" font-size="10" font-family="sans-serif" text-anchor="end" fill="#666">${fmt(hi)}</text>`
    + `<text x="${x0 - 4}" y="${y0 + 3}" font-size="10" font-family="sans-serif" text-anchor="end" fill="#666">0</text>`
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

function rideSection(r, units) {
  const boat = r.deviceType === 2;
  const cadence = boat ? ['stroke rate', 'strokes/min'] : ['cadence', 'rpm'];
  return `<section class="ride" id="ride-${esc(r.id)}">
<h3>${esc(r.startTime)} · ${esc(r.accountId)}</h3>
<p class="facts">${esc(distance(Number(r.sumMileage) || 0, units))} · ${esc(formatDuration(r.sumDuration))} · ${esc(calories(r.sumCalorie))} · ${boat ? 'boat' : 'bike / treadmill'} · ${esc(r.turns)} ${boat ? 'strokes' : 'turns'} · record ${esc(r.id)}</p>
<div class="charts">${chart('speed', units.speed, r.paceChart, r.paceChart.count * 10, '#1f6fd1', units.fromKm)}${chart(cadence[0], cadence[1], r.rpmChart, r.rpmChart.count * 10, '#d1701f')}</div>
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
  const weekRows = latestWeeks.map((w) => `<tr><td>${esc(w.week)}</td><td>${w.rides}</td><td>${esc(distance(w.distanceKm, units))}</td><td>${esc(formatDuration(w.durationS))}</td><td>${esc(fmt(w.calorie))} kcal</td></tr>`).join('\n');
  const body = rides.length === 0
    ? '<p>No rides recorded yet.</p>'
    : await rideGroups(rides, weeks, units, pause);
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${esc(title)}</title>
<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #f6f6f6; }
.ride { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 0.5em 1em 1em; margin-bottom: 1em; }
.ride h3 { font-size: 1em; margin: 0.4em 0; }
h2.week { font-size: 1.1em; margin: 1.2em 0 0.5em; }
h2.week .total { font-weight: normal; color: #444; }
.charts { display: flex; flex-wrap: wrap; gap: 8px; }
table.weeks { border-collapse: collapse; margin: 0.5em 0 1em; background: #fff; }
table.weeks td, table.weeks th { border: 1px solid #ddd; padding: 0.25em 0.6em; text-align: right; }
nav { margin: 1em 0; display: flex; gap: 1.5em; }
</style>
</head>
<body>
<h1>${esc(title)}</h1>
<p class="units">Units: ${unitLinks}. Speed samples are read as km/h, cadence as rpm (strokes/min on the boat).</p>
<section class="weeks">
<h2>Weekly totals</h2>
${weeksChart(latestWeeks, units)}
<table class="weeks"><thead><tr><th>week of</th><th>rides</th><th>distance</th><th>time</th><th>calories</th></tr></thead>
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

module.exports = { recordsPage, chart, esc, UNITS };
