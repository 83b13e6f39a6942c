'use strict';
// What the records page shows of a ride, worked out once when the ride is stored so that a page costs a few
// rows however long the rides are: each sample list cut down to a short numeric series, and the week it
// belongs to.

const CHART_POINTS = 240;
const LEADING_NUMBER = /^\s*[+-]?(\d+(\.\d*)?|\.\d+)/;

/** The number a sample text starts with ("60 rpm" is 60), or null ("nan", "", "fast"). */
function leadingNumber(text) {
  const m = LEADING_NUMBER.exec(String(text));
  if (!m) return null;
  const x = Number(m[0]);
  return Number.isFinite(x) ? x : null;
}

const round2 = (x) => Math.round(x * 100) / 100;

/**
 * A sample list as at most CHART_POINTS numbers (null where nothing could be read): the samples themselves when
 * they are few, else the mean of each run of neighbours. `count` keeps the length of the list.
 */
function chartSeries(texts) {
  const n = texts.length;
  const values = texts.map(leadingNumber);
  if (n <= CHART_POINTS) return { count: n, points: values.map((v) => (v === null ? null : round2(v))) };
  const points = [];
  for (let b = 0; b < CHART_POINTS; b++) {
    let sum = 0;
    let k = 0;
    for (let i = Math.floor((b * n) / CHART_POINTS); i < Math.floor(((b + 1) * n) / CHART_POINTS); i++) {
      if (values[i] !== null) {
        sum += values[i];
        k += 1;
      }
    }
    points.push(k === 0 ? null : round2(sum / k));
  }
  return { count: n, points };
}

/** The Monday ("yyyy-MM-dd") of the week a start time ("yyyy-MM-dd HH:mm:ss", a real date) falls in. */
function weekOf(startTime) {
  const [y, m, d] = startTime.slice(0, 10).split('-').map(Number);
  const day = new Date(Date.UTC(2000, m - 1, d));
  day.setUTCFullYear(y); // years below 100 as they are
  const back = (day.getUTCDay() + 6) % 7;
  day.setUTCDate(day.getUTCDate() - back);
  const yy = String(day.getUTCFullYear()).padStart(4, '0');
  return `${yy}-${String(day.getUTCMonth() + 1).padStart(2, '0')}-${String(day.getUTCDate()).padStart(2, '0')}`;
}

/** The page's share of a validated record: chart series, week, and the numbers its week's totals add. */
function summarize(rec) {
  return {
    paceChart: chartSeries(rec.paceList),
    rpmChart: chartSeries(rec.rpmList),
    week: weekOf(rec.startTime),
    distanceKm: Number(rec.sumMileage) || 0,
    calorie: leadingNumber(rec.sumCalorie) || 0,
  };
}

module.exports = { summarize, chartSeries, weekOf, leadingNumber, CHART_POINTS };
