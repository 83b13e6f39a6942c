'use strict';
// Posts long sport records as fast as the server answers, from its own process so that the test's riders
// measure the server and nothing else: `node upload-flood.js URL CONNECTIONS DURATION_MS ADDRESSES`. Connection i
// comes from 127.0.0.(2 + i % ADDRESSES) and names a fresh account every few records. Prints one JSON line
// { stored, refused: { status: n }, withoutRetryAfter, failures } when done.
const http = require('node:http');

const [url, connections, durationMs, addresses] = process.argv.slice(2);
const SAMPLES = 5000;

function form(account) {
  return new URLSearchParams({
    accountId: account, startTime: '2024-05-01 07:30:05', sumMileage: '250.00', sumDuration: String(SAMPLES * 10),
    sumCalorie: '9000', deviceType: '1', turns: '0',
    paceList: Array.from({ length: SAMPLES }, (_, k) => (20 + (k % 17) / 3).toFixed(2)).join(','),
    rpmList: Array.from({ length: SAMPLES }, (_, k) => String(60 + (k % 23))).join(','),
  }).toString();
}

function post(target, agent, localAddress, body) {
  return new Promise((resolve) => {
    const req = http.request(target, {
      method: 'POST', agent, localAddress,
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(body) },
    }, (res) => {
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode, retryAfter: res.headers['retry-after'] }));
    });
    req.on('error', () => resolve({ status: 0 }));
    req.end(body);
  });
}

async function main() {
  const target = `${url}/velto/api/saveUserSportData`;
  const end = Date.now() + Number(durationMs);
  const out = { stored: 0, refused: {}, withoutRetryAfter: 0, failures: 0 };
  const worker = async (i) => {
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    const localAddress = `127.0.0.${2 + (i % Number(addresses))}`;
    for (let k = 0; Date.now() < end; k++) {
      const r = await post(target, agent, localAddress, form(`flood-${i}-${Math.floor(k / 5)}`));
      if (r.status === 200) out.stored += 1;
      else if (r.status === 0) out.failures += 1;
      else {
        out.refused[r.status] = (out.refused[r.status] || 0) + 1;
        if (!(Number(r.retryAfter) >= 1)) out.withoutRetryAfter += 1;
      }
    }
    agent.destroy();
  };
  await Promise.all(Array.from({ length: Number(connections) }, (_, i) => worker(i)));
  process.stdout.write(`${JSON.stringify(out)}\n`);
}

main();
