'use strict';
// What an upload must pass before it costs the node more than a glance: a bound on uploads in progress (their
// bodies are held in memory), a rate per client address (checked before the body is read), a rate per account
// and a count per account over the last 24 hours (checked once the form names the account). A refusal says how
// long to wait; the module's outbox retries after that.
const { createRateLimit } = require('./rate-limit');

const DAY_S = 24 * 60 * 60;

const DEFAULT_UPLOAD_LIMITS = Object.freeze({
  inFlight: 64, // uploads being read, waiting or being stored at once
  perAddress: { burst: 60, perSecond: 1 }, // a gym's machines behind one address all ending a class at once
  perAccount: { burst: 10, perSecond: 1 / 30 }, // an outbox sending what it kept through an outage
  perDay: 200, // records of one account in 24 hours
  storing: 1, // records parsed and stored at once; the rest wait their turn
  perNodeSecond: 50, // records stored a second at most: far above what riders ending rides send a node
});

function createUploadGate(limits = {}, { now = () => Date.now() / 1000 } = {}) {
  const l = {
    ...DEFAULT_UPLOAD_LIMITS,
    ...limits,
    perAddress: { ...DEFAULT_UPLOAD_LIMITS.perAddress, ...limits.perAddress },
    perAccount: { ...DEFAULT_UPLOAD_LIMITS.perAccount, ...limits.perAccount },
  };
  for (const k of ['inFlight', 'perDay', 'storing']) {
    if (!(Number.isSafeInteger(l[k]) && l[k] > 0)) throw new Error(`upload limit ${k} must be a positive whole number`);
  }
  if (!(l.perNodeSecond > 0)) throw new Error('upload limit perNodeSecond must be positive');
  let nextStoreAt = 0; // seconds, on the clock of `now`
  const byAddress = createRateLimit({ ...l.perAddress, now });
  const byAccount = createRateLimit({ ...l.perAccount, now });
  let inFlight = 0;

  return {
    limits: l,
    /**
     * Admit an upload from `address`: { release } when it may go on (call release once it is answered), or
     * { status, reason, retryAfter } when not.
     */
    admit(address) {
      if (inFlight >= l.inFlight) return { status: 503, reason: 'uploads in progress at their bound', retryAfter: 1 };
      const wait = byAddress.take(address);
      if (wait > 0) return { status: 429, reason: 'upload rate of this address', retryAfter: Math.ceil(wait) };
      inFlight += 1;
      let released = false;
      return {
        release() {
          if (released) return;
          released = true;
          inFlight -= 1;
        },
      };
    },
    /** Null when the account may store one more now, else { status: 429, reason, retryAfter }. */
    account(accountId) {
      const wait = byAccount.take(accountId);
      return wait > 0 ? { status: 429, reason: 'upload rate of this account', retryAfter: Math.ceil(wait) } : null;
    },
    /**
     * Null when the account's latest records (arrival times, newest first, at least perDay of them when there
     * are) leave room for one more in the last 24 hours; else the refusal, until the oldest of them is a day old.
     */
    daily(receipts) {
      if (receipts.length < l.perDay) return null;
      const oldest = Date.parse(receipts[l.perDay - 1]) / 1000;
      const wait = oldest + DAY_S - now();
      if (!(wait > 0)) return null;
      return { status: 429, reason: `${l.perDay} records of this account in 24 hours`, retryAfter: Math.ceil(wait) };
    },
    /**
     * Resolves when the next record may be stored: stores are spaced 1 / perNodeSecond apart, so that a flood
     * waits (and, once the uploads in progress reach their bound, is turned away) instead of taking the node.
     */
    paced() {
      const t = now();
      const gap = 1 / l.perNodeSecond;
      // Never more than one gap ahead, whatever a clock stepping back makes of nextStoreAt.
      const at = Math.min(Math.max(t, nextStoreAt), t + gap);
      nextStoreAt = at + gap;
      return at > t ? new Promise((r) => setTimeout(r, (at - t) * 1000)) : Promise.resolve();
    },
    get inFlight() {
      return inFlight;
    },
  };
}

module.exports = { createUploadGate, DEFAULT_UPLOAD_LIMITS };
