'use strict';
// The node's health for a load balancer: this process answers, and so do the stores it depends on. It also says
// how the node copes: its connections, and how late its event loop has run since it started (every event a rider
// sends waits that long before it is handled).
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
 * counts the connections this node holds, by namespace. Resolves to
 * { ok, node, checks: { name: "up" | "down: <why>" }, connections: { namespace: n }, eventLoopDelayMs: { p50, p99, max } }.
 * `close()` stops the delay's sampling.
 */
function createHealth({ node, checks, connections = () => ({}) }) {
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
      ok, node, checks: results, connections: connections(),
      eventLoopDelayMs: { p50: ms(delay.percentile(50)), p99: ms(delay.percentile(99)), max: ms(delay.max) },
    };
  };
  health.close = () => delay.disable();
  return health;
}

module.exports = { createHealth };
