'use strict';
// The node's health for a load balancer: this process answers, and so do the stores it depends on.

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
 * { ok, node, checks: { name: "up" | "down: <why>" }, connections: { namespace: n } }.
 */
function createHealth({ node, checks, connections = () => ({}) }) {
  return async () => {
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
    return { ok, node, checks: results, connections: connections() };
  };
}

module.exports = { createHealth };
