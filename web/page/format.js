// Texts the board's views share: durations, clock times and the state words.
"use strict";

// Between a number and its unit, so that "50 s" never wraps apart.
export const NBSP = "\u00a0";
export const KINDS = ["machining", "stopped", "alarm", "tool_change", "offline"];

// The words a screen reader (and the needs-you strip) gives each kind of tile.
export const KIND_WORDS = {
  machining: "machining",
  stopped: "stopped",
  alarm: "alarm",
  tool_change: "tool change",
  offline: "offline",
  monitor_down: "monitor down",
};

export function duration(seconds) {
  seconds = Math.max(0, Math.floor(seconds));
  const h = Math.floor(seconds / 3600), m = Math.floor((seconds % 3600) / 60), s = seconds % 60;
  if (h > 0) return `${h}${NBSP}h ${m}${NBSP}min`;
  if (m > 0) return `${m}${NBSP}min ${s}${NBSP}s`;
  return `${s}${NBSP}s`;
}

// H:MM:SS, as a clock reads.
export function jobTimeText(seconds) {
  if (typeof seconds !== "number" || !isFinite(seconds) || seconds < 0) return "–";
  seconds = Math.floor(seconds);
  const two = (n) => String(n).padStart(2, "0");
  return `${Math.floor(seconds / 3600)}:${two(Math.floor((seconds % 3600) / 60))}:${two(seconds % 60)}`;
}

export function clockText(iso, seconds = true) {
  const t = new Date(iso);
  const parts = seconds ? { hour: "2-digit", minute: "2-digit", second: "2-digit" } : { hour: "2-digit", minute: "2-digit" };
  return isNaN(t) ? "" : t.toLocaleTimeString([], parts);
}

export function kindOf(entry) {
  if (entry.monitor_down_since) return "monitor_down";
  return entry.online ? entry.state : "offline";
}

// The group the dashboard's --group put the machine in; "" for none.
export function groupOf(entry) {
  return typeof entry.group === "string" ? entry.group : "";
}

// The name a person gave the machine (NAME=ADDRESS), else what the controller says it is.
export function displayName(entry, key) {
  return entry.machine || entry.controller || entry.address || key;
}

// Since when the tile is in what it shows: an offline machine since its last reply. NaN when not
// known (a controller that never answered, a monitor that is down).
export function sinceMs(entry) {
  if (entry.monitor_down_since || entry.no_answer_yet) return NaN;
  if (!entry.online && entry.offline_since) return Date.parse(entry.offline_since);
  return entry.state_since ? Date.parse(entry.state_since) : NaN;
}
