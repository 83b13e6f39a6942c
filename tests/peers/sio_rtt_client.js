// Measures the round-trip time of an "echo" event with socket.io-client 4.8, the way the C++
// benchmark measures its own client, and prints {"median_us":..,"p99_us":..,"count":..,
// "samples_us":[..],"cpu_us":..}: cpu_us is this process's CPU time over the measured trips.
//
//   node sio_rtt_client.js <url with namespace> <round trips> [warm-up]
'use strict';
const { io } = require('socket.io-client');

const url = process.argv[2];
const count = Number(process.argv[3] || '10000');
const warmup = Number(process.argv[4] || '500');
const socket = io(url, { transports: ['websocket'], reconnection: false });
const samples = [];
let sent = 0n;
let done = 0;
let cpuStart = null;

function next() {
  sent = process.hrtime.bigint();
  socket.emit('echo', { seq: done, note: 'rtt' });
}

socket.on('echo', () => {
  const rtt = Number(process.hrtime.bigint() - sent) / 1000;
  if (done >= warmup) samples.push(rtt);
  ++done;
  if (done === warmup) cpuStart = process.cpuUsage();
  if (done < warmup + count) return next();
  const cpu = process.cpuUsage(cpuStart || undefined);
  const measured = samples.slice();
  samples.sort((a, b) => a - b);
  const pick = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
  process.stdout.write(JSON.stringify({
    median_us: pick(0.5), p99_us: pick(0.99), count: samples.length,
    samples_us: measured, cpu_us: cpu.user + cpu.system,
  }) + '\n');
  socket.close();
  process.exit(0);
});
socket.on('connect', next);
socket.on('connect_error', (e) => {
  process.stderr.write(`connect_error ${e.message}\n`);
  process.exit(1);
});
