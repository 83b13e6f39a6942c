'use strict';
// The node's health, for a load balancer and an operator. The load balancer reads the status: 200 while this node
// serves riders (it answers on the event loop the rooms run on and is not stopping), whatever its stores do: the
// rooms and avatars need no database, and Redis is every node's at once, so an outage of either is no reason to
// send the riders elsewhere. The operator reads the body: which part is down, the node's connections, and how late
// its event loop has run since it started (every event a rider sends waits that long before it is handled).
const { monitorEventLoopDelay } = require('node:perf_hooks');

const CHECK_TIMEOUT_MS = 1000;

function withTimeout(promise, ms) {
  let timer;
  return Promise.race([
    Promise.resolve(promise).finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`no answer in ${ms} ms`)), ms);
    }),
  ]);
}

/**
 * `checks` maps a name to a function that resolves (or returns) when that dependency answers; `connections()`
 * counts the connections this node holds, by namespace; `serving()` says whether it serves riders. Resolves to
 * { ok (everything up), serving, node, checks: { name: "up" | "down: <why>" }, connections: { namespace: n },
 * eventLoopDelayMs: { p50, p99, max } }. `close()` stops the delay's sampling.
 */
function createHealth({ node, checks, connections = () => ({}), serving = () => true }) {
  const delay = monitorEventLoopDelay({ resolution: 10 });
  delay.enable();
  const ms = (ns) => Math.round(ns / 1e4) / 100;
  const health = async () => {
    const results = {};
    let ok = true;
    await Promise.all(Object.entries(checks).map(async ([name, check]) => {
      try {
        await withTimeout(check(), CHECK_TIMEOUT_MS);
        results[name] = 'up';
      } catch (err) {
        ok = false;
        results[name] = `down: ${err && err.message ? err.message : err}`;
      }
    }));
    return {
      ok: ok && serving(), serving: serving(), node, checks: results, connections: connections(),
      eventLoopDelayMs: { p50: ms(delay.percentile(50)), p99: ms(delay.percentile(99)), max: ms(delay.max) },
    };
  };
  health.close = () => delay.disable();
  return health;
}

module.exports = { createHealth };
