'use strict';
// Who a connection comes from, as the key that per-address limits count by. IPv4 addresses as they are (an
// IPv4-mapped IPv6 address read as IPv4); IPv6 addresses by their /64 network, which one host usually holds
// whole. Behind a trusted proxy the address is the last one the proxy appended to X-Forwarded-For.
const net = require('node:net');

/** The eight 16-bit groups of an IPv6 address, or null. */
function ipv6Groups(addr) {
  const zone = addr.indexOf('%');
  const a = zone >= 0 ? addr.slice(0, zone) : addr;
  if (!net.isIPv6(a)) return null;
  let text = a;
  const v4 = /(\d+\.\d+\.\d+\.\d+)$/.exec(text);
  if (v4) {
    const o = v4[1].split('.').map(Number);
    text = `${text.slice(0, -v4[1].length)}${((o[0] << 8) | o[1]).toString(16)}:${((o[2] << 8) | o[3]).toString(16)}`;
  }
  const [head, tail] = text.includes('::') ? text.split('::') : [text, null];
  const h = head ? head.split(':') : [];
  const t = tail ? tail.split(':') : [];
  const fill = tail === null ? [] : Array(8 - h.length - t.length).fill('0');
  return [...h, ...fill, ...t].map((g) => parseInt(g, 16));
}

/** The limit key of a peer address. */
function addressKey(addr) {
  if (typeof addr !== 'string' || addr === '') return 'unknown';
  if (net.isIPv4(addr)) return addr;
  const g = ipv6Groups(addr);
  if (!g) return addr;
  if (g.slice(0, 5).every((x) => x === 0) && g[5] === 0xffff) {
    return [g[6] >> 8, g[6] & 255, g[7] >> 8, g[7] & 255].join('.');
  }
  return `${g.slice(0, 4).map((x) => x.toString(16)).join(':')}::/64`;
}

/**
 * The address a request comes from: the peer's, or, when the peer is one of `trustedProxies` (a Set of addresses),
 * the last X-Forwarded-For entry.
 */
function requestAddress(req, trustedProxies) {
  const peer = req && req.socket ? req.socket.remoteAddress : undefined;
  if (!trustedProxies || trustedProxies.size === 0 || !trustedProxies.has(addressKeyExact(peer))) return peer;
  const header = req.headers && req.headers['x-forwarded-for'];
  const text = Array.isArray(header) ? header.join(',') : header;
  if (typeof text !== 'string') return peer;
  const last = text.split(',').map((s) => s.trim()).filter(Boolean).pop();
  return last && net.isIP(last) ? last : peer;
}

/** An address compared exactly (IPv4-mapped read as IPv4), for matching the configured proxies. */
function addressKeyExact(addr) {
  if (typeof addr !== 'string') return '';
  const m = /^::ffff:(\d+\.\d+\.\d+\.\d+)$/i.exec(addr);
  return m ? m[1] : addr.toLowerCase();
}

module.exports = { addressKey, requestAddress, addressKeyExact };
