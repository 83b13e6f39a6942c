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

// Events of one connection waiting for the one before them (a shared room store answers asynchronously).
const MAX_QUEUED_EVENTS = 64;

/**
 * Run `task` after every earlier task of the same socket, so that its events take effect in the order they
 * came even when a handler waits for a shared store. Beyond MAX_QUEUED_EVENTS waiting, the event is dropped:
 * the first of a spell of drops is logged, with how many the connection dropped so far.
 */
function inTurn(socket, event, task, log) {
  const fail = (err) => {
    if (log) log.error({ err, event, nsp: socket.nsp.name, sid: socket.id }, 'event handler failed');
  };
  const turn = socket.data.turn || (socket.data.turn = { tail: null, queued: 0, dropped: 0, dropping: false });
  if (turn.queued === 0) {
    // Nothing waiting: run at once, so an in-memory store answers within the same tick as before.
    try {
      const r = task();
      if (!r || typeof r.then !== 'function') return;
      turn.queued = 1;
      turn.tail = r.catch(fail).finally(() => { turn.queued -= 1; });
    } catch (err) {
      fail(err);
    }
    return;
  }
  if (turn.queued >= MAX_QUEUED_EVENTS) {
    if (!turn.dropping && log) {
      log.warn({ event, nsp: socket.nsp.name, sid: socket.id, queued: turn.queued, droppedSoFar: turn.dropped },
        'events dropped: too many waiting for their turn');
    }
    turn.dropping = true;
    turn.dropped += 1;
    return;
  }
  turn.dropping = false;
  turn.queued += 1;
  turn.tail = turn.tail.then(task).catch(fail).finally(() => { turn.queued -= 1; });
}

/**
 * Register `handler(payload)` for `event` on `socket`. The handler only runs for exactly one argument
 * (an optional trailing acknowledgement callback is ignored and never called) of at most MAX_EVENT_BYTES,
 * within the socket's overall event budget, after the socket's earlier events; any exception or rejection is
 * caught and logged.
 */
function on(socket, event, handler, log) {
  socket.on(event, (...args) => {
    try {
      if (args.length > 0 && typeof args[args.length - 1] === 'function') args.pop();
      if (args.length !== 1) return;
      const budget = socket.data.budget;
      if (budget && !budget.take()) return;
      if (payloadBytes(args[0]) > MAX_EVENT_BYTES) return;
      const payload = args[0];
      inTurn(socket, event, () => handler(payload), log);
    } catch (err) {
      if (log) log.error({ err, event, nsp: socket.nsp.name, sid: socket.id }, 'event handler failed');
    }
  });
}

/** Give the socket its overall event budget (generous: a client sends a few events per second). */
function attachBudget(socket) {
  socket.data.budget = new RateLimiter(60, 30);
}

module.exports = { on, inTurn, attachBudget, RateLimiter, MAX_EVENT_BYTES };
