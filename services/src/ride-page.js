'use strict';
// A ride's own page: its facts, its speed and cadence charts drawn large, and its FIT and CSV files. No scripts.
const {
  esc, UNITS, pageHead, rideFacts, rideCharts, downloads,
} = require('./page');

// Drawn on the records page's scale, so its texts stay readable on a phone, and let grow to 720 px.
const SIZE = { width: 480, height: 180, maxWidth: 720 };

/** The page of one ride, as storage.getRide gives it; `units` "km" or "mi" for its distance. */
function ridePage(r, { units: unitsKey = 'km' } = {}) {
  const units = UNITS[unitsKey] || UNITS.km;
  const back = `/?accountId=${encodeURIComponent(r.accountId)}${units.key === 'km' ? '' : `&units=${units.key}`}`;
  const title = `Ride of ${r.startTime}`;
  return `${pageHead(title, `
.charts svg { flex: 1 1 100%; }
`)}<nav><a rel="up" href="${esc(back)}">← rides of ${esc(r.accountId)}</a></nav>
<section class="ride" id="ride-${esc(r.id)}">
<h1>${esc(title)}</h1>
<p class="facts">${rideFacts(r, units)} · record ${esc(r.id)}</p>
<p class="files">Download: ${downloads(r)}</p>
<div class="charts">${rideCharts(r, SIZE)}</div>
</section>
</body>
</html>
`;
}

module.exports = { ridePage };
