'use strict';
// Facts about a head-to-head room (one race instance) that every part of the namespace reads.

const NAMESPACE = '/sprite/PKRoom';
const ROOM_NAMES = Object.freeze(['room1', 'room2', 'room3', 'room4']);
const MAX_PARTICIPANTS = 5;
const MAX_ROOMS = 1000;

const str = (b) => (b ? 'true' : 'false');

/** The Socket.IO room of an instance's members. */
const roomKey = (id) => `pk:${id}`;

/** room1 to roomN: the four of the protocol unless a deployment serves more. */
function roomNames(count = ROOM_NAMES.length) {
  if (!(Number.isInteger(count) && count >= 1 && count <= MAX_ROOMS)) {
    throw new Error(`pkRooms must be 1 to ${MAX_ROOMS}`);
  }
  return count === ROOM_NAMES.length ? ROOM_NAMES : Object.freeze([...Array(count).keys()].map((i) => `room${i + 1}`));
}

/** A participant as the lobby's lists show it. */
const lobbyForm = (p) => ({ nickName: p.nickName, socketId: p.socketId, accountId: p.accountId, avatar: p.avatar });

const isParticipant = (room, id) => !!room && room.participants.some((p) => !p.isNpc && p.socketId === id);
/** The owner: the first real participant in list order. */
const owner = (room) => room.participants.find((p) => !p.isNpc) || null;
const isOwner = (room, id) => (owner(room) || {}).socketId === id;
const realCount = (room) => room.participants.filter((p) => !p.isNpc).length;
const admits = (room) => !!room && !room.racing && room.participants.length < MAX_PARTICIPANTS;

module.exports = {
  NAMESPACE, ROOM_NAMES, MAX_PARTICIPANTS, MAX_ROOMS, str, roomKey, roomNames, lobbyForm, isParticipant, owner,
  isOwner, realCount, admits,
};
