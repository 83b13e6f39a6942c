'use strict';
// A stored ride as CSV for spreadsheets: a header, then one row per ten-second sample. Only numbers and times go
// out, never the sample texts themselves, so no cell can start a spreadsheet formula.
const { rideSeries } = require('./ride-samples');

const ROWS_PER_STEP = 500; // rows written between two turns of the event loop

const two = (n) => String(n).padStart(2, '0');
/** "yyyy-MM-dd HH:mm:ss" of seconds since 1970, read as the record's own (zoneless) time. */
function clock(seconds) {
  const d = new Date(seconds * 1000);
  if (!Number.isFinite(d.getTime())) return '';
  return `${String(d.getUTCFullYear()).padStart(4, '0')}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())} `
    + `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())}`;
}

const num = (x, digits) => (x === null || !Number.isFinite(x) ? '' : String(+x.toFixed(digits)));

/** The CSV text. `pause` is awaited between runs of rows. */
async function rideCsv(rec, { pause = async () => {} } = {}) {
  const series = rideSeries(rec);
  const unit = series.unit === 'mph' ? 'mph' : 'kmh';
  const lines = [`time,elapsed_s,speed_${unit},speed_m_s,cadence,distance_m`];
  for (let i = 0; i < series.samples.length; i++) {
    const s = series.samples[i];
    lines.push([clock(series.start + s.offsetS), s.offsetS, num(s.speedShown, 3), num(s.speed, 3), num(s.cadence, 1),
      num(s.distanceM, 1)].join(','));
    if ((i + 1) % ROWS_PER_STEP === 0) await pause();
  }
  return `${lines.join('\r\n')}\r\n`;
}

module.exports = { rideCsv, clock };
