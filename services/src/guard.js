'use strict';
// Guarded event registration: one payload object per event, size-bounded, rate-limited, never throwing.

const MAX_EVENT_BYTES = 8 * 1024;

/** Token bucket: `burst` events at once, refilled at `perSecond`. */
class RateLimiter {
  constructor(burst, perSecond, now = () => Date.now()) {
    this.burst = burst;
    this.perSecond = perSecond;
    this.tokens = burst;
    this.now = now;
    this.last = now();
  }
  take() {
    const t = this.now();
    this.tokens = Math.min(this.burst, this.tokens + ((t - this.last) / 1000) * this.perSecond);
    this.last = t;
    if (this.tokens < 1) return false;
    this.tokens -= 1;
    return true;
  }
}

function payloadBytes(payload) {
  try {
    return Buffer.byteLength(JSON.stringify(payload));
  } catch {
    return Infinity;
  }
}

/**
 * Register `handler(payload)` for `event` on `socket`. The handler only runs for exactly one argument
 * (an optional trailing acknowledgement callback is ignored and never called) of at most MAX_EVENT_BYTES,
 * within the socket's overall event budget; any exception is caught and logged.
 */
function on(socket, event, handler, log) {
  socket.on(event, (...args) => {
    try {
      if (args.length > 0 && typeof args[args.length - 1] === 'function') args.pop();
      if (args.length !== 1) return;
      const budget = socket.data.budget;
      if (budget && !budget.take()) return;
      if (payloadBytes(args[0]) > MAX_EVENT_BYTES) return;
      handler(args[0]);
    } catch (err) {
      if (log) log(`handler ${event} failed: ${err && err.stack ? err.stack : err}`);
    }
  });
}

/** Give the socket its overall event budget (generous: a client sends a few events per second). */
function attachBudget(socket) {
  socket.data.budget = new RateLimiter(60, 30);
}

module.exports = { on, attachBudget, RateLimiter, MAX_EVENT_BYTES };
