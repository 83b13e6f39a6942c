'use strict';
// Two head-to-head riders on a server in its own process, timing their speed round trips: what every rider's
// relay costs while the server is busy with something else.
const { spawn } = require('node:child_process');
const path = require('node:path');
const assert = require('node:assert/strict');
const { io } = require('socket.io-client');

const SERVER = path.join(__dirname, '..', '..', 'bin', 'server.js');

/** bin/server.js on a free port with `args`; resolves to { child, url } once it listens. */
function startChild(dataDir, args = []) {
  const child = spawn(process.execPath, [SERVER, '--port', '0', '--data', dataDir, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.resume();
  return new Promise((resolve, reject) => {
    let out = '';
    const t = setTimeout(() => reject(new Error(`no listening line: ${out}`)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^listening (http:\/\/127\.0\.0\.1:\d+)\n/.exec(out);
      if (m) {
        clearTimeout(t);
        resolve({ child, url: m[1] });
      }
    });
    child.once('exit', (code) => reject(new Error(`server exited ${code}: ${out}`)));
  });
}

function connect(url) {
  const s = io(`${url}/sprite/PKRoom`, { transports: ['websocket'], forceNew: true, reconnection: false });
  return new Promise((resolve, reject) => {
    s.once('connect', () => resolve(s));
    s.once('connect_error', reject);
  });
}

function once(s, event, pred = () => true, ms = 5000) {
  return new Promise((resolve, reject) => {
    const t = setTimeout(() => { s.off(event, h); reject(new Error(`no ${event}`)); }, ms);
    function h(p) {
      if (!pred(p)) return;
      clearTimeout(t);
      s.off(event, h);
      resolve(p);
    }
    s.on(event, h);
  });
}

async function join(s, name) {
  const can = once(s, 'pkCanJoin');
  s.emit('isCanjoinRoom', { roomName: 'room1', avatar: '', accountId: `acc-${name}`, nickName: name });
  assert.equal((await can).canJoin, 'true');
}

/** Two riders seated in room1 with the race started; resolves to [a, b]. */
async function racingPair(url) {
  const a = await connect(url);
  const b = await connect(url);
  await join(a, 'Ann');
  await join(b, 'Bob');
  const started = once(b, 'goToPk');
  a.emit('goPkScene', { roomName: 'room1' });
  await started;
  return [a, b];
}

/** Ride until `until`: one speed report every 40 ms, timing each until its "changeNpcSpeed" comes back. */
async function rideAndTime(s, until) {
  const times = [];
  let seq = 0;
  while (Date.now() < until) {
    const speed = String(seq++ % 1000);
    const t = process.hrtime.bigint();
    const back = once(s, 'changeNpcSpeed', (p) => p.socketId === s.id && p.speed === speed, 10000);
    s.emit('npcSpeed', { socketId: s.id, accountId: 'x', speed, roomName: 'room1', isNpc: 'false' });
    await back;
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
    await new Promise((r) => setTimeout(r, 40));
  }
  return times;
}

/** Two racers on `url` and their round trips over 1.5 quiet seconds, the figure a load is measured against. */
async function quietRacingPair(url) {
  const [a, b] = await racingPair(url);
  const quietUntil = Date.now() + 1500;
  const quiet = (await Promise.all([rideAndTime(a, quietUntil), rideAndTime(b, quietUntil)])).flat();
  return { a, b, quiet };
}

const p99Of = (times) => {
  const sorted = [...times].sort((x, y) => x - y);
  return sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.99) - 1)];
};

module.exports = { startChild, connect, once, join, racingPair, quietRacingPair, rideAndTime, p99Of };
