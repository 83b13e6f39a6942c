'use strict';
// The records of a database server that has gone away: their requests answer 503 (come back later) instead of
// failing, and only while it is away. A failure while the database answers its ping is a real error, and stays
// one. The rooms and the avatars never ask.

const PING_MS = 1000;
const CHECK_EVERY_MS = 1000;

async function answers(store) {
  let timer;
  try {
    await Promise.race([store.ping(), new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`no answer in ${PING_MS} ms`)), PING_MS);
    })]);
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * For `store`: `records`, the store with every operation (but ping and close) rejecting with a 503 error while
 * the store does not answer, and `away()`, whether it did not answer when last asked (every second, in the
 * background), so that a request is turned away before its answer has begun. `close()` stops asking.
 */
function watchRecords(store, { log }) {
  let down = false;
  let checking = null;
  const check = () => {
    if (!checking) {
      checking = answers(store).then((up) => {
        if (down === up && up) log.info('the records store answers again');
        else if (down === up) log.error('the records store does not answer');
        down = !up;
        return up;
      }).finally(() => { checking = null; });
    }
    return checking;
  };
  const records = {};
  for (const [name, value] of Object.entries(store)) {
    if (typeof value !== 'function' || name === 'ping' || name === 'close') {
      records[name] = value;
      continue;
    }
    records[name] = async (...args) => {
      try {
        return await value.apply(store, args);
      } catch (err) {
        if (await check()) throw err;
        throw Object.assign(new Error('the records store is unavailable'), { status: 503, cause: err });
      }
    };
  }
  const timer = setInterval(check, CHECK_EVERY_MS);
  timer.unref();
  return { records, away: () => down, close: () => clearInterval(timer) };
}

module.exports = { watchRecords };
