'use strict';
// Pace riders the waiting room asks for: each with an identity of its own, a name and a picture no one else in
// the room has.
const crypto = require('node:crypto');
const { AVATAR_COUNT } = require('../avatars');

const PACE_NAMES = [
  'Swift Sam', 'Iron Ida', 'Lena Lap', 'Max Pedal', 'Rita Road', 'Tom Tempo', 'Vera Velo', 'Olli Oar',
  'Nina Nitro', 'Ben Breeze', 'Cleo Climb', 'Dan Dash', 'Eva Echo', 'Finn Flow', 'Gia Gear', 'Hugo Hill',
];

/** Append a pace rider to `room` and return it; its picture is served under `publicBase`. */
function addPaceRider(room, publicBase) {
  const usedNames = new Set(room.participants.map((p) => p.nickName));
  const usedAvatars = new Set(room.participants.map((p) => p.avatarIndex));
  const freeNames = PACE_NAMES.filter((n) => !usedNames.has(n));
  const freeAvatars = [...Array(AVATAR_COUNT).keys()].filter((n) => !usedAvatars.has(n));
  const pick = (list) => list[crypto.randomInt(list.length)];
  const avatarIndex = pick(freeAvatars);
  const id = crypto.randomBytes(6).toString('hex');
  const npc = {
    socketId: `npc-${id}`,
    nickName: pick(freeNames),
    accountId: `npc-${id}`,
    // Never from the asker's Host header: every module of the room fetches this picture.
    avatar: `${publicBase}/avatars/${avatarIndex}.jpg`,
    avatarIndex,
    isNpc: true,
    ready: true,
  };
  room.seats = (room.seats || 0) + 1;
  npc.seat = room.seats;
  room.participants.push(npc);
  return npc;
}

module.exports = { addPaceRider, PACE_NAMES };
