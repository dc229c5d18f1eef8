// The wall: every machine on one screen without scrolling, the grid fitted to it; tiles shrink to
// a smallest size at which the words stay readable from across the shop, and when even those do
// not fit, the rest goes on further pages that turn every 15 s. A clock, and an optional sound on
// a new alarm (off until switched on from the page: browsers play nothing before a click).
"use strict";

// The smallest tile: a name, three lines of 24 px state words (a long alarm text), the time in it
// and the progress.
const MIN_W = 180;
const MIN_H = 134;
// The tile's own padding, top and bottom, in the wall's style.
const PAD = 14;
const GAP = 8;
// Tiles about this much wider than high read best; the fit keeps them near it.
const ASPECT = 1.6;
export const PAGE_MS = 15000;

// fitted: what the last fit was for (tiles and screen), so that a message that changes neither
// does not measure the page again.
const wall = { page: 0, pages: 1, turned: 0, sound: null, sounded: 0, fitted: "", fit: null };

// Columns, rows and tile size for count tiles in width × height: the largest tiles that hold
// perPage of them, perPage being all of them when the smallest tiles allow it.
export function fit(count, width, height) {
  const maxCols = Math.max(1, Math.floor((width + GAP) / (MIN_W + GAP)));
  const maxRows = Math.max(1, Math.floor((height + GAP) / (MIN_H + GAP)));
  const perPage = Math.max(1, Math.min(count, maxCols * maxRows));
  let best = null;
  for (let cols = 1; cols <= Math.min(perPage, maxCols); cols += 1) {
    const rows = Math.ceil(perPage / cols);
    if (rows > maxRows) continue;
    const w = (width - GAP * (cols - 1)) / cols;
    const h = (height - GAP * (rows - 1)) / rows;
    const score = Math.min(w / ASPECT, h);
    if (!best || score > best.score) best = { cols, rows, w, h, score };
  }
  return { ...best, perPage, pages: Math.max(1, Math.ceil(count / perPage)) };
}

// Lays the ordered tiles out on the wall's grid; those of other pages are left out of it.
export function layoutWall(container, ordered) {
  const fitFor = `${ordered.length} ${window.innerWidth}x${window.innerHeight}`;
  if (fitFor !== wall.fitted) fitWall(container, ordered.length);
  wall.fitted = fitFor;
  const f = wall.fit;
  if (wall.page >= f.pages) wall.page = 0;
  document.getElementById("wall-page").textContent = `Page ${wall.page + 1} of ${f.pages}`;
  ordered.forEach((tile, i) => {
    const on = Math.floor(i / f.perPage) === wall.page;
    if (on) delete tile.parts.root.dataset.offPage;
    else tile.parts.root.dataset.offPage = "true";
  });
}

function fitWall(container, count) {
  const turn = document.getElementById("wall-page");
  // The page number can make the header wrap: measured again once it is shown.
  let f = null;
  let height = 0;
  for (let pass = 0; pass < 2; pass += 1) {
    const box = container.getBoundingClientRect();
    if (f && Math.floor(window.innerHeight - box.top) === height) break;
    height = Math.floor(window.innerHeight - box.top);
    f = fit(count, box.width - 2 * GAP, height - 2 * GAP);
    wall.pages = f.pages;
    if (wall.page >= f.pages) wall.page = 0;
    turn.hidden = f.pages < 2;
    turn.textContent = `Page ${wall.page + 1} of ${f.pages}`;
  }
  // Three lines of state words (at 1.2) and two of the name's size (at 1.15, 0.55 of it) fit.
  const state = Math.max(24, Math.min((f.h - PAD) / (3 * 1.2 + 2 * 1.15 * 0.55), f.w * 0.13, 96));
  const style = container.style;
  style.setProperty("--cols", String(f.cols));
  style.setProperty("--rows", String(f.rows));
  style.setProperty("--state-size", `${state.toFixed(1)}px`);
  style.setProperty("--name-size", `${Math.max(16, state * 0.55).toFixed(1)}px`);
  style.setProperty("--wall-height", `${height}px`);
  wall.fit = f;
}

// Back from the wall: every tile in the page again, no sizes of the wall's.
export function leaveWall(container, tiles) {
  wall.fitted = "";
  for (const name of ["--cols", "--rows", "--state-size", "--name-size", "--wall-height"]) container.style.removeProperty(name);
  for (const tile of tiles) delete tile.parts.root.dataset.offPage;
}

// The next page, by the clock or by a click on the page number.
export function turnPage() {
  wall.page = (wall.page + 1) % wall.pages;
  wall.turned = Date.now();
}

// A page's 15 s count from when it was turned to, or from when there came to be pages at all.
export function pageDue(now) {
  if (wall.pages < 2) wall.turned = now;
  if (wall.pages < 2 || now - wall.turned < PAGE_MS) return false;
  turnPage();
  return true;
}

export function drawClock(now) {
  document.getElementById("clock").textContent =
    new Date(now).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
}

// A short two-tone beep, made here: nothing is fetched.
function beep() {
  const audio = wall.sound;
  const at = audio.currentTime;
  for (const [i, pitch] of [880, 660].entries()) {
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.frequency.value = pitch;
    gain.gain.setValueAtTime(0.2, at + i * 0.25);
    gain.gain.exponentialRampToValueAtTime(0.001, at + i * 0.25 + 0.22);
    tone.connect(gain).connect(audio.destination);
    tone.start(at + i * 0.25);
    tone.stop(at + i * 0.25 + 0.24);
  }
  wall.sounded += 1;
  document.getElementById("sound").dataset.sounded = String(wall.sounded);
}

// A tile that has just gone into alarm (not one that was in alarm when the page opened).
export function alarmRaised() {
  if (wall.sound && document.body.dataset.view === "wall") beep();
}

// redraw: lays the board out again, as when what is above the grid changes its height (the
// header's counts or page number wrapping it, the banner of a lost connection).
export function setUpWall(redraw) {
  const resized = new ResizeObserver(() => {
    if (document.body.dataset.view !== "wall") return;
    wall.fitted = "";
    redraw();
  });
  for (const above of [document.querySelector("header"), document.getElementById("link-banner")]) resized.observe(above);
  const button = document.getElementById("sound");
  button.addEventListener("click", () => {
    const on = !wall.sound;
    if (on) {
      wall.sound = new AudioContext();
    } else {
      wall.sound.close();
      wall.sound = null;
    }
    button.setAttribute("aria-pressed", String(on));
    button.textContent = on ? "Sound on" : "Sound off";
  });
  document.getElementById("full-screen").addEventListener("click", () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  });
}
