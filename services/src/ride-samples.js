'use strict';
// A stored ride as a time series, for the files riders take elsewhere (FIT, CSV) and the ride's own page: when
// each ten-second sample was taken, its speed in metres per second, its cadence, and the distance covered by
// then. The record holds the samples as the module's screen showed them; everything here is worked out from
// those texts, never trusted to be well-formed, so a hostile or half-recovered record still gives a series.
const { leadingNumber } = require('./ride-summary');

const SAMPLE_SECONDS = 10;
// Metres per second of one unit of speed, by the unit the module says its speed samples are in.
const SPEED_UNITS = Object.freeze({ 'km/h': 1 / 3.6, mph: 0.44704 });
const DEFAULT_SPEED_UNIT = 'km/h';

/** The calorie text as a number when it is one ("123.4", "14.5 kcal"), else null ("", "--", "12 min"). */
function caloriesOf(text) {
  const m = /^\s*(\d{1,9}(?:\.\d*)?|\.\d+)\s*(?:kcal)?\s*$/i.exec(String(text));
  return m ? Number(m[1]) : null;
}

/** Seconds since 1970 of a "yyyy-MM-dd HH:mm:ss" start time read as UTC (the record names no zone). */
function startSeconds(startTime) {
  const [date, time] = String(startTime).split(' ');
  const [y, mo, d] = date.split('-').map(Number);
  const [h, mi, s] = (time || '0:0:0').split(':').map(Number);
  const t = new Date(Date.UTC(2000, mo - 1, d, h, mi, s));
  t.setUTCFullYear(y); // years below 100 as they are
  const v = t.getTime() / 1000;
  return Number.isFinite(v) ? v : 0;
}

/**
 * The ride's series. Samples are ten seconds apart as the module takes them; when the list holds fewer than the
 * ride lasted (a machine clock that skips the marks), they are spread evenly over the ride so that the series
 * ends when the ride did. The distance at each sample integrates the speeds (trapezoids) and is scaled so that
 * the ride's end meets its total; with no speed at all it grows evenly with time.
 * Returns { start (s since 1970), durationS, unit, samples: [{ offsetS, speed (m/s, null when unread),
 * speedShown (number as sent or null), cadence (number or null), distanceM }], totalM, maxSpeed, calories }.
 */
function rideSeries(rec) {
  const unit = SPEED_UNITS[rec.speedUnit] ? rec.speedUnit : DEFAULT_SPEED_UNIT;
  const perUnit = SPEED_UNITS[unit];
  const pace = Array.isArray(rec.paceList) ? rec.paceList : [];
  const rpm = Array.isArray(rec.rpmList) ? rec.rpmList : [];
  const n = Math.max(pace.length, rpm.length);
  const sentDuration = Number(rec.sumDuration);
  const durationS = Math.max(Number.isFinite(sentDuration) && sentDuration > 0 ? sentDuration : 0,
    n > 0 ? (n - 1) * SAMPLE_SECONDS : 0);
  const step = n === 0 ? SAMPLE_SECONDS : Math.max(SAMPLE_SECONDS, durationS / n);
  const samples = [];
  for (let i = 0; i < n; i++) {
    const shown = i < pace.length ? leadingNumber(pace[i]) : null;
    const cadence = i < rpm.length ? leadingNumber(rpm[i]) : null;
    samples.push({
      offsetS: Math.floor(i * step),
      speedShown: shown,
      speed: shown === null ? null : Math.max(0, shown * perUnit),
      cadence: cadence === null ? null : Math.max(0, cadence),
      distanceM: 0,
    });
  }
  const km = Number(rec.sumMileage);
  const totalM = Number.isFinite(km) && km > 0 ? km * 1000 : 0;
  // Distance so far at each sample, from the speeds alone; then to the ride's end at the last speed.
  const raw = [];
  let sum = 0;
  for (let i = 0; i < n; i++) {
    if (i > 0) {
      const a = samples[i - 1].speed || 0;
      const b = samples[i].speed || 0;
      sum += ((a + b) / 2) * (samples[i].offsetS - samples[i - 1].offsetS);
    }
    raw.push(sum);
  }
  const end = n > 0 ? sum + (samples[n - 1].speed || 0) * Math.max(0, durationS - samples[n - 1].offsetS) : 0;
  samples.forEach((s, i) => {
    const share = end > 0 ? raw[i] / end : (durationS > 0 ? s.offsetS / durationS : 0);
    s.distanceM = totalM * share;
  });
  const speeds = samples.map((s) => s.speed).filter((v) => v !== null);
  return {
    start: startSeconds(rec.startTime),
    durationS,
    unit,
    samples,
    totalM,
    maxSpeed: speeds.length ? Math.max(...speeds) : null,
    calories: caloriesOf(rec.sumCalorie),
  };
}

module.exports = { rideSeries, caloriesOf, startSeconds, SPEED_UNITS, DEFAULT_SPEED_UNIT, SAMPLE_SECONDS };
