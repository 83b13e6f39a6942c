'use strict';
// Loads records pages from its own process, so that the test's riders measure the server and nothing else:
// `node page-loader.js URL CONCURRENCY DURATION_MS MAX_LOADS PATH...`. Prints one JSON line
// { loads, failures, slowestMs } when done.
const [url, concurrency, durationMs, maxLoads, ...paths] = process.argv.slice(2);

async function main() {
  const end = Date.now() + Number(durationMs);
  let loads = 0;
  let failures = 0;
  let slowestMs = 0;
  let next = 0;
  const worker = async () => {
    while (Date.now() < end && loads + failures < Number(maxLoads)) {
      const p = paths[next++ % paths.length];
      const t = Date.now();
      try {
        const res = await fetch(`${url}${p}`);
        await res.arrayBuffer();
        if (res.status === 200) loads += 1;
        else failures += 1;
      } catch {
        failures += 1;
      }
      slowestMs = Math.max(slowestMs, Date.now() - t);
    }
  };
  await Promise.all(Array.from({ length: Number(concurrency) }, worker));
  process.stdout.write(`${JSON.stringify({ loads, failures, slowestMs })}\n`);
}

main();
