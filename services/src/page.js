'use strict';
// The records page: one section per ride with inline SVG charts of its speed and cadence samples.

function esc(s) {
  return String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

const W = 480;
const H = 120;
const PAD = 28;

/** A line chart of sample values (texts holding decimals), one point per ten-second sample. */
function chart(title, values, color) {
  const nums = values.map(Number).filter((x) => Number.isFinite(x));
  const head = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}" role="img" aria-label="${esc(title)}">`;
  const frame = `<rect x="0.5" y="0.5" width="${W - 1}" height="${H - 1}" fill="#fff" stroke="#ccc"/>`
    + `<text x="6" y="14" font-size="11" font-family="sans-serif" fill="#333">${esc(title)}</text>`;
  if (nums.length === 0) {
    return `${head}${frame}<text x="${W / 2}" y="${H / 2 + 4}" font-size="12" font-family="sans-serif" text-anchor="middle" fill="#999">no samples</text></svg>`;
  }
  const max = Math.max(...nums, 1);
  const x0 = PAD;
  const x1 = W - 8;
  const y0 = H - 18;
  const y1 = 22;
  const xAt = (i) => (nums.length === 1 ? (x0 + x1) / 2 : x0 + ((x1 - x0) * i) / (nums.length - 1));
  const yAt = (v) => y0 - ((y0 - y1) * v) / max;
  const pts = nums.map((v, i) => `${xAt(i).toFixed(1)},${yAt(v).toFixed(1)}`).join(' ');
  const axes = `<line x1="${x0}" y1="${y0}" x2="${x1}" y2="${y0}" stroke="#999"/>`
    + `<line x1="${x0}" y1="${y0}" x2="${x0}" y2="${y1}" stroke="#999"/>`
    + `<text x="${x0 - 4}" y="${y1 + 4}" font-size="10" font-family="sans-serif" text-anchor="end" fill="#666">${esc(+max.toFixed(2))}</text>`
    + `<text x="${x0 - 4}" y="${y0}" font-size="10" font-family="sans-serif" text-anchor="end" fill="#666">0</text>`
    + `<text x="${x1}" y="${H - 5}" font-size="10" font-family="sans-serif" text-anchor="end" fill="#666">${nums.length * 10} s</text>`;
  const line = nums.length === 1
    ? `<circle cx="${xAt(0).toFixed(1)}" cy="${yAt(nums[0]).toFixed(1)}" r="3" fill="${color}"/>`
    : `<polyline fill="none" stroke="${color}" stroke-width="2" points="${pts}"/>`;
  return `${head}${frame}${axes}${line}</svg>`;
}

function formatDuration(s) {
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = s % 60;
  return `${h}:${String(m).padStart(2, '0')}:${String(sec).padStart(2, '0')}`;
}

function rideSection(r) {
  const device = r.deviceType === 2 ? 'boat' : 'bike / treadmill';
  return `<section class="ride">
<h2>${esc(r.startTime)} · ${esc(r.accountId)}</h2>
<p>${esc(r.sumMileage)} distance · ${esc(formatDuration(r.sumDuration))} · ${esc(r.sumCalorie)} kcal · ${esc(device)} · ${esc(r.turns)} strokes · record ${esc(r.id)}</p>
<div class="charts">${chart('speed', r.paceList, '#1f6fd1')}${chart('cadence', r.rpmList, '#d1701f')}</div>
</section>`;
}

function recordsPage(records, { accountId } = {}) {
  const title = accountId === undefined ? 'Rides' : `Rides of ${accountId}`;
  const body = records.length === 0 ? '<p>No rides recorded yet.</p>' : records.map(rideSection).join('\n');
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${esc(title)}</title>
<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #f6f6f6; }
.ride { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 0.5em 1em 1em; margin-bottom: 1em; }
.ride h2 { font-size: 1.05em; margin: 0.4em 0; }
.charts { display: flex; flex-wrap: wrap; gap: 8px; }
</style>
</head>
<body>
<h1>${esc(title)}</h1>
${body}
</body>
</html>
`;
}

module.exports = { recordsPage, chart, esc };
