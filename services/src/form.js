'use strict';
// The sport record form (nine URL-encoded fields) and its checks.

const FIELD_ORDER = Object.freeze([
  'accountId', 'startTime', 'sumMileage', 'sumDuration', 'sumCalorie', 'deviceType', 'turns', 'paceList', 'rpmList',
]);

const MAX_LIST = 5000; // ten-second samples: almost 14 hours of riding
const DECIMAL = /^\d{1,9}(\.\d{1,6})?$/;
const WHOLE = /^\d{1,9}$/;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

function validStartTime(t) {
  const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(t);
  if (!m) return false;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
  const daysInMonth = new Date(Date.UTC(y, mo, 0)).getUTCDate();
  return d <= daysInMonth;
}

function list(t) {
  if (t === '') return [];
  const items = t.split(',');
  if (items.length > MAX_LIST || !items.every((x) => DECIMAL.test(x))) return null;
  return items;
}

const CHECKS = {
  accountId: (t) => (t.trim() !== '' && t.length <= 64 && !CONTROL.test(t) ? t : null),
  startTime: (t) => (validStartTime(t) ? t : null),
  sumMileage: (t) => (DECIMAL.test(t) ? t : null),
  sumDuration: (t) => (WHOLE.test(t) ? Number(t) : null),
  sumCalorie: (t) => (DECIMAL.test(t) ? t : null),
  deviceType: (t) => (t === '1' || t === '2' ? Number(t) : null),
  turns: (t) => (WHOLE.test(t) ? Number(t) : null),
  paceList: list,
  rpmList: list,
};

/**
 * Check a URL-encoded body. Returns { record } or { field, error } naming the first bad field
 * (in form order). Unknown fields are ignored; a field given twice is bad.
 */
function parseSportForm(body) {
  const params = new URLSearchParams(body);
  const record = {};
  for (const field of FIELD_ORDER) {
    const values = params.getAll(field);
    if (values.length === 0) return { field, error: 'missing' };
    if (values.length > 1) return { field, error: 'repeated' };
    const v = CHECKS[field](values[0]);
    if (v === null) return { field, error: 'invalid' };
    record[field] = v;
  }
  return { record };
}

module.exports = { parseSportForm, FIELD_ORDER };
