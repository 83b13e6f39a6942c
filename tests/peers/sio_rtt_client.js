// A long-lived socket.io-client 4.8 that measures the round-trip time of an "echo" event the
// way the C++ benchmark measures its own client. It prints "READY 0" once connected, then for
// each line "<trips>" on its standard input runs that many trips and prints
// {"count":..,"samples_us":[..],"cpu_us":..}: cpu_us is this process's CPU time over them.
// A warm-up is a round whose figures the caller drops. It ends when its input closes.
//
//   node sio_rtt_client.js <url with namespace>
'use strict';
const readline = require('node:readline');
const { io } = require('socket.io-client');

const url = process.argv[2];
const socket = io(url, { transports: ['websocket'], reconnection: false });
let sent = 0n;
let seq = 0;
let round = null;   // { left, samples, cpu }
const waiting = [];

function next() {
  sent = process.hrtime.bigint();
  socket.emit('echo', { seq: seq++, note: 'rtt' });
}

function startRound() {
  if (round || waiting.length === 0 || !socket.connected) return;
  round = { left: waiting.shift(), samples: [], cpu: process.cpuUsage() };
  if (round.left <= 0) return finishRound();
  next();
}

function finishRound() {
  const cpu = process.cpuUsage(round.cpu);
  process.stdout.write(JSON.stringify({
    count: round.samples.length, samples_us: round.samples, cpu_us: cpu.user + cpu.system,
  }) + '\n');
  round = null;
  startRound();
}

socket.on('echo', () => {
  if (!round) return;
  round.samples.push(Number(process.hrtime.bigint() - sent) / 1000);
  if (--round.left > 0) return next();
  finishRound();
});
socket.on('connect', () => {
  process.stdout.write('READY 0\n');
  startRound();
});
socket.on('connect_error', (e) => {
  process.stderr.write(`connect_error ${e.message}\n`);
  process.exit(1);
});

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  const trips = Number(line.trim());
  if (!Number.isInteger(trips) || trips < 0 || trips > 1e7) {
    process.stderr.write(`not a number of trips: ${line}\n`);
    return;
  }
  waiting.push(trips);
  startRound();
});
lines.on('close', () => {
  socket.close();
  process.exit(0);
});
