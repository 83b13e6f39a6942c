'use strict';
// A stored ride as a FIT activity file, encoded by the FIT SDK's own encoder: file id, the creating device,
// timer start and stop, one record per ten-second sample, one lap, one session and the activity. Every value is
// brought into its field's range first, so any stored record, however odd, gives a file that decodes.
const { Encoder, Profile } = require('@garmin/fitsdk');
const { rideSeries } = require('./ride-samples');

// Seconds from 1970 to the FIT epoch (1989-12-31 00:00 UTC); FIT times are unsigned seconds from there.
const FIT_EPOCH = 631065600;
const LAST_FIT_TIME = FIT_EPOCH + 0xfffffff0; // below the "invalid" markers, early 2126
const MAX_ELAPSED_S = 0xfffffffe / 1000; // totalElapsedTime is uint32 in milliseconds
const RECORDS_PER_STEP = 100; // records encoded between two turns of the event loop

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));
/** A number within a scaled unsigned field (`bits` wide, `scale` units per value), or undefined when null. */
const fit = (x, scale, bits) => (x === null || x === undefined || !Number.isFinite(x)
  ? undefined : clamp(Math.round(x * scale), 0, 2 ** bits - 2) / scale);

const SPORTS = {
  1: { sport: 'cycling', subSport: 'indoorCycling' },
  2: { sport: 'rowing', subSport: 'indoorRowing' },
};

/**
 * The file's bytes (a Uint8Array). `pause` is awaited between runs of records, so that a long ride never holds
 * the event loop for long.
 */
async function rideFit(rec, { pause = async () => {} } = {}) {
  const series = rideSeries(rec);
  await pause();
  const kind = SPORTS[rec.deviceType] || SPORTS[1];
  const rowing = kind.sport === 'rowing';
  const start = clamp(series.start, FIT_EPOCH, LAST_FIT_TIME - MAX_ELAPSED_S);
  const elapsed = clamp(series.durationS, 0, MAX_ELAPSED_S);
  const at = (offsetS) => new Date((start + Math.min(offsetS, elapsed)) * 1000);
  const end = at(elapsed);
  const distance = fit(series.totalM, 100, 32);
  const avgSpeed = elapsed > 0 ? fit(series.totalM / elapsed, 1000, 16) : undefined;
  const maxSpeed = fit(series.maxSpeed, 1000, 16);
  const calories = fit(series.calories, 1, 16);
  const strokes = rowing ? fit(Number(rec.turns), 1, 32) : undefined;

  const e = new Encoder();
  const M = Profile.MesgNum;
  e.onMesg(M.FILE_ID, {
    type: 'activity', manufacturer: 'development', product: 1, serialNumber: fit(Number(rec.id), 1, 32) || undefined,
    timeCreated: end,
  });
  e.onMesg(M.DEVICE_INFO, {
    timestamp: at(0), deviceIndex: 'creator', manufacturer: 'development', product: 1, softwareVersion: 1,
    productName: rowing ? 'rowing machine' : 'indoor bike',
  });
  e.onMesg(M.EVENT, { timestamp: at(0), event: 'timer', eventType: 'start' });
  for (let i = 0; i < series.samples.length; i++) {
    const s = series.samples[i];
    e.onMesg(M.RECORD, {
      timestamp: at(s.offsetS),
      distance: fit(s.distanceM, 100, 32),
      speed: fit(s.speed, 1000, 16),
      cadence: fit(s.cadence, 1, 8),
    });
    if ((i + 1) % RECORDS_PER_STEP === 0) await pause();
  }
  e.onMesg(M.EVENT, { timestamp: end, event: 'timer', eventType: 'stopAll' });
  const totals = {
    timestamp: end, startTime: at(0), totalElapsedTime: elapsed, totalTimerTime: elapsed, totalDistance: distance,
    totalCalories: calories, avgSpeed, maxSpeed, totalCycles: strokes, sport: kind.sport, subSport: kind.subSport,
  };
  e.onMesg(M.LAP, { ...totals, messageIndex: 0, event: 'lap', eventType: 'stop', lapTrigger: 'sessionEnd' });
  e.onMesg(M.SESSION, {
    ...totals, messageIndex: 0, event: 'session', eventType: 'stop', trigger: 'activityEnd', firstLapIndex: 0, numLaps: 1,
  });
  e.onMesg(M.ACTIVITY, {
    timestamp: end, totalTimerTime: elapsed, numSessions: 1, type: 'manual', event: 'activity', eventType: 'stop',
    // The start time carries no zone: local time is taken to be the same.
    localTimestamp: Math.round(end.getTime() / 1000) - FIT_EPOCH,
  });
  return e.close();
}

module.exports = { rideFit, FIT_EPOCH };
