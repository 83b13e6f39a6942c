'use strict';
// The sport record form (nine URL-encoded fields) and its checks. The module sends what its screens show, so
// texts are kept as sent wherever they can be stored safely; only identity, time and totals must be exact.

const FIELD_ORDER = Object.freeze([
  'accountId', 'startTime', 'sumMileage', 'sumDuration', 'sumCalorie', 'deviceType', 'turns', 'paceList', 'rpmList',
]);

const MAX_LIST = 5000; // ten-second samples: almost 14 hours of riding
const MAX_TEXT = 64; // calorie text, one cadence sample
const MAX_NUMBER = 32; // characters of one speed sample
const DECIMAL = /^\d{1,9}(\.\d{1,6})?$/;
const SIGNED_DECIMAL = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;
const WHOLE = /^\d{1,9}$/;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
const MAX_REPORTED = 100; // changed sample positions named in the answer

function validStartTime(t) {
  const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(t);
  if (!m) return false;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
  const daysInMonth = new Date(Date.UTC(y, mo, 0)).getUTCDate();
  return d <= daysInMonth;
}

function items(t) {
  if (t === '') return [];
  const list = t.split(',');
  return list.length > MAX_LIST ? null : list;
}

/** Speed samples: a decimal (a negative one too) as sent; anything else (nan, inf, junk) is stored empty. */
function paceList(t, changed) {
  const list = items(t);
  if (list === null) return null;
  const indexes = [];
  const out = list.map((x, i) => {
    if (x.length <= MAX_NUMBER && SIGNED_DECIMAL.test(x) && Number.isFinite(Number(x))) return x;
    if (x !== '') indexes.push(i);
    return '';
  });
  if (indexes.length > 0) {
    changed.push({
      field: 'paceList', stored: '', count: indexes.length, indexes: indexes.slice(0, MAX_REPORTED),
      reason: 'not a finite number',
    });
  }
  return out;
}

/** Cadence samples: any text (the machine's own), each at most MAX_TEXT characters. */
function rpmList(t) {
  const list = items(t);
  if (list === null || list.some((x) => x.length > MAX_TEXT)) return null;
  return list;
}

const CHECKS = {
  accountId: (t) => (t.trim() !== '' && t.length <= 64 && !CONTROL.test(t) ? t : null),
  startTime: (t) => (validStartTime(t) ? t : null),
  sumMileage: (t) => (DECIMAL.test(t) ? t : null),
  sumDuration: (t) => (WHOLE.test(t) ? Number(t) : null),
  sumCalorie: (t) => (t.length <= MAX_TEXT ? t : null),
  deviceType: (t) => (t === '1' || t === '2' ? Number(t) : null),
  turns: (t) => (WHOLE.test(t) ? Number(t) : null),
  paceList,
  rpmList,
};

// The unit of the speed samples, by what the module may send; without it the samples are km/h.
const SPEED_UNIT_NAMES = { 'km/h': 'km/h', kmh: 'km/h', mph: 'mph' };

/** The optional speedUnit field: a known unit, else km/h with a note in `changed` (never a refusal). */
function speedUnit(values, changed) {
  if (values.length === 0) return 'km/h';
  const unit = values.length === 1 ? SPEED_UNIT_NAMES[values[0].trim().toLowerCase()] : undefined;
  if (unit) return unit;
  changed.push({ field: 'speedUnit', stored: 'km/h', count: values.length, indexes: [], reason: 'not a known unit' });
  return 'km/h';
}

/**
 * Check a URL-encoded body. Returns { record, changed } (changed: what was stored differently from what was sent,
 * empty when nothing) or { field, error } naming the first bad field (in form order). Unknown fields are ignored;
 * a field given twice is bad. The optional field speedUnit ("km/h" or "mph") says what the speed samples are in.
 */
function parseSportForm(body) {
  const params = new URLSearchParams(body);
  const record = {};
  const changed = [];
  for (const field of FIELD_ORDER) {
    const values = params.getAll(field);
    if (values.length === 0) return { field, error: 'missing' };
    if (values.length > 1) return { field, error: 'repeated' };
    const v = CHECKS[field](values[0], changed);
    if (v === null) return { field, error: 'invalid' };
    record[field] = v;
  }
  record.speedUnit = speedUnit(params.getAll('speedUnit'), changed);
  return { record, changed };
}

module.exports = { parseSportForm, FIELD_ORDER, MAX_LIST, MAX_TEXT };
