'use strict';
// Child processes of a local cluster: started with their output in log files, waited for, stopped in time.
const fs = require('node:fs');
const net = require('node:net');
const { spawn } = require('node:child_process');

/** A free TCP port on 127.0.0.1 (free at the moment of asking). */
function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/** Start `cmd` with stdout and stderr appended to `logFile` (stdout piped instead when `pipeStdout`). */
function startLogged(cmd, args, { logFile, pipeStdout = false, uid, gid, env, cwd } = {}) {
  const out = fs.openSync(logFile, 'a');
  const child = spawn(cmd, args, {
    stdio: ['ignore', pipeStdout ? 'pipe' : out, out],
    uid,
    gid,
    env: env || process.env,
    cwd,
  });
  fs.closeSync(out);
  child.exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => resolve({ code, signal }));
    child.once('error', (err) => resolve({ code: null, signal: null, error: err }));
  });
  return child;
}

/** Run `cmd` to its end; rejects with its output when it fails. */
function runToEnd(cmd, args, { uid, gid, env, timeoutMs = 60000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'], uid, gid, env: env || process.env });
    let output = '';
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.once('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      if (code === 0) resolve(output);
      else reject(new Error(`${cmd} ${args.join(' ')} failed (${signal || `exit ${code}`}): ${output.trim().slice(-600)}`));
    });
  });
}

/** Poll `check` (which resolves truthy when ready) until it holds, or reject after `timeoutMs`. */
async function waitFor(check, { timeoutMs = 15000, what = 'a service', everyMs = 100, child } = {}) {
  const end = Date.now() + timeoutMs;
  let lastError = null;
  for (;;) {
    if (child && child.exitCode !== null) throw new Error(`${what} exited (code ${child.exitCode}) before it was ready`);
    try {
      if (await check()) return;
    } catch (err) {
      lastError = err;
    }
    if (Date.now() > end) {
      throw new Error(`${what} not ready within ${timeoutMs} ms${lastError ? ` (${lastError.message})` : ''}`);
    }
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

/** Resolves when a TCP connection to host:port opens. */
function tcpOpen(port, host = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const s = net.connect({ port, host });
    s.once('connect', () => {
      s.destroy();
      resolve(true);
    });
    s.once('error', reject);
  });
}

/** Signal the child and wait for its end; SIGKILL after `graceMs`. */
async function stopChild(child, signal = 'SIGTERM', graceMs = 5000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    child.kill(signal);
  } catch {
    return;
  }
  const timer = setTimeout(() => {
    try { child.kill('SIGKILL'); } catch { /* gone */ }
  }, graceMs);
  await child.exited;
  clearTimeout(timer);
}

/** The first line of the child's stdout that matches `re`, or a rejection when it ends first or times out. */
function lineMatching(child, re, timeoutMs = 15000) {
  return new Promise((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => done(new Error(`no line matching ${re} within ${timeoutMs} ms`)), timeoutMs);
    function onData(d) {
      buf += d;
      let nl;
      while ((nl = buf.indexOf('\n')) >= 0) {
        const line = buf.slice(0, nl);
        buf = buf.slice(nl + 1);
        const m = re.exec(line);
        if (m) return done(null, m);
      }
      if (buf.length > 65536) buf = buf.slice(-4096);
      return undefined;
    }
    function onExit() {
      done(new Error('exited before it was ready'));
    }
    function done(err, m) {
      clearTimeout(timer);
      child.stdout.off('data', onData);
      child.off('exit', onExit);
      // Keep draining: a full pipe would stall the child.
      child.stdout.resume();
      if (err) reject(err);
      else resolve(m);
    }
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', onData);
    child.once('exit', onExit);
  });
}

module.exports = { freePort, startLogged, runToEnd, waitFor, tcpOpen, stopChild, lineMatching };
