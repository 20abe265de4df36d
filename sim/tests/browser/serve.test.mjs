// `cairn-sim serve` in a browser, as a person uses it: Playwright drives Chromium over the page
// with the mouse, and what the phone shows and stores is checked in the page's picture, in its
// pixels and in the device's domain file, read back with a property-list reader.
//   CAIRN_SIM=build/bin/cairn-sim node --test sim/tests/browser/
// Chromium is found on PATH (chromium, chromium-browser, google-chrome) or in $CHROMIUM.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const SIM = process.env.CAIRN_SIM || "build/bin/cairn-sim";
const DOMAIN = "com.hollowpine.cairn";
const PARENT = "com.apple.podcasts";
// The stack of the test: its parent, then the apps of the slots top, right, bottom and left.
const STACK = [PARENT, "com.example.chess", "com.example.books", "com.example.clips", "com.example.recipes"];
// Where the README's pictures of the page are written, when set.
const SHOTS = process.env.CAIRN_SCREENSHOT_DIR;

let folder, device, server, url, browser, page;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error("no Chromium on PATH (install Debian's chromium, or set CHROMIUM)");
}

function sim(...args) {
  return execFileSync(SIM, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

// ------------------------------------------------------------------------------------------
// The domain file, read with libplist's plistutil (a reader that is not the project's own)

function readDomain() {
  const file = path.join(device, "var/mobile/Library/Preferences", DOMAIN + ".plist");
  const xml = execFileSync("plistutil", ["-i", file, "-o", "-", "-f", "xml"], { encoding: "utf8" });
  return parsePlist(xml);
}

// XML property lists: the kinds a settings domain holds.
function parsePlist(xml) {
  const tokens = xml.match(/<[^>]+>|[^<]+/g).filter((t) => !/^<[?!]/.test(t) && t.trim() !== "");
  let i = tokens.findIndex((t) => t.startsWith("<plist")) + 1;
  const text = () => (tokens[i].startsWith("<") ? "" : tokens[i++]);
  const unescape = (s) => s.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, "&");
  function value() {
    const tag = tokens[i++];
    if (tag === "<true/>") return true;
    if (tag === "<false/>") return false;
    if (tag === "<array/>") return [];
    if (tag === "<dict/>") return {};
    if (tag === "<string/>") return "";
    if (tag === "<array>") {
      const out = [];
      while (tokens[i] !== "</array>") out.push(value());
      i++;
      return out;
    }
    if (tag === "<dict>") {
      const out = {};
      while (tokens[i] !== "</dict>") {
        assert.equal(tokens[i++], "<key>");
        const key = unescape(text());
        i++; // </key>
        out[key] = value();
      }
      i++;
      return out;
    }
    const kind = tag.slice(1, -1);
    const body = unescape(text());
    i++; // closing tag
    if (kind === "integer" || kind === "real") return Number(body);
    return body;
  }
  return value();
}

// ------------------------------------------------------------------------------------------
// The phone, as the server reports it, and the page

async function api(method, route, body, headers = {}) {
  const response = await fetch(url + route.replace(/^\//, ""), {
    method,
    headers: body === undefined ? headers : { "Content-Type": "application/json", ...headers },
    body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json().catch(() => null) };
}

async function dump() {
  const r = await api("GET", "/api/dump");
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body.result;
}

// What the phone shows, for a failure's message.
async function phoneSummary() {
  try {
    const { lists, stacks, ...rest } = await dump();
    return JSON.stringify(rest);
  } catch (e) {
    return e.message;
  }
}

async function until(what, check, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error("timed out waiting for " + what + " (the phone: " + (await phoneSummary()) + ")");
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Nothing moves any more: no finger is down, nothing animates, and the page shows the picture
// the phone sent last.
async function settled(p = page) {
  await until("the screen to settle", async () => {
    const screen = (await dump()).screen;
    return screen.still && (await p.locator("#picture").getAttribute("data-frame")) === String(screen.frame);
  });
  return p.locator("#picture").innerHTML();
}

function iconFrame(state, bundleID) {
  for (const list of state.lists) for (const icon of list.icons) if (icon.bundleID === bundleID) return icon.screenFrame;
  throw new Error(bundleID + " is not on screen");
}

async function screenBox() {
  return page.locator("#screen").boundingBox();
}

// Page coordinates of a point of the phone's screen.
async function at(x, y) {
  const box = await screenBox();
  return [box.x + x, box.y + y];
}

const centre = (f) => [f[0] + f[2] / 2, f[1] + f[3] / 2];

// The mouse as the browser gets it from the machine, each event with the time it happened: an
// event sent late on a busy machine still carries the time it was meant for, as a real mouse's
// does. `events` are [milliseconds from the start, CDP mouse event]; each is sent once its time
// has come (or at once, when `past`: the whole gesture took place just now), without waiting for
// the one before to be handled.
let input;
async function mouse(events, { past = false } = {}) {
  input ??= await page.context().newCDPSession(page);
  const last = events[events.length - 1][0];
  const start = Date.now() - (past ? last : 0);
  const sent = [];
  for (const [at, event] of events) {
    const wait = start + at - Date.now();
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    sent.push(input.send("Input.dispatchMouseEvent", { ...event, timestamp: (start + at) / 1000 }));
  }
  await Promise.all(sent);
}

// A finger's stroke with the mouse: pressed (held `hold` ms), moved in `steps` steps `pause` ms
// apart, held still `rest` ms, released. `past`: as `mouse`.
async function stroke(from, to, { steps = 8, pause = 12, hold = 0, rest = 0, past = false } = {}) {
  const [x0, y0] = await at(...from);
  const [x1, y1] = await at(...to);
  const events = [
    [0, { type: "mouseMoved", x: x0, y: y0, button: "none", buttons: 0 }],
    [0, { type: "mousePressed", x: x0, y: y0, button: "left", buttons: 1, clickCount: 1 }],
  ];
  let t = hold;
  for (let i = 1; i <= steps; i++) {
    t += pause;
    events.push([t, { type: "mouseMoved", x: x0 + ((x1 - x0) * i) / steps, y: y0 + ((y1 - y0) * i) / steps, button: "left", buttons: 1 }]);
  }
  events.push([t + rest, { type: "mouseReleased", x: x1, y: y1, button: "left", buttons: 0, clickCount: 1 }]);
  await mouse(events, { past });
}

// A quick upward stroke from a point: a swipe of 40 ms, however busy the machine.
async function swipeUpToOpen(point) {
  await stroke(point, [point[0], point[1] - 80], { steps: 4, pause: 10, past: true });
  await until("the stack to open", async () => (await dump()).open?.subicons.length === 4);
}

// A press held `ms` ms; Shift held for a firm press.
async function press(point, ms, { shift = false } = {}) {
  const [x, y] = await at(...point);
  const modifiers = shift ? 8 : 0;
  await mouse([
    [0, { type: "mouseMoved", x, y, button: "none", buttons: 0, modifiers }],
    [0, { type: "mousePressed", x, y, button: "left", buttons: 1, clickCount: 1, modifiers }],
    [ms, { type: "mouseReleased", x, y, button: "left", buttons: 0, clickCount: 1, modifiers }],
  ]);
}

// A tap: pressed and released 60 ms later, however late the events reach the page.
async function click(point) {
  const [x, y] = await at(...point);
  await mouse(
    [
      [0, { type: "mouseMoved", x, y, button: "none", buttons: 0 }],
      [0, { type: "mousePressed", x, y, button: "left", buttons: 1, clickCount: 1 }],
      [60, { type: "mouseReleased", x, y, button: "left", buttons: 0, clickCount: 1 }],
    ],
    { past: true },
  );
}

// A view the picture draws with this class whose text includes `label`: the screen frame of its
// image and the colour the image is filled with.
async function drawnIcon(className, label) {
  return page.evaluate(
    ([className, label]) => {
      const screen = document.getElementById("screen").getBoundingClientRect();
      for (const g of document.querySelectorAll("#picture svg g." + className)) {
        if (![...g.querySelectorAll("text")].some((t) => t.textContent === label)) continue;
        const image = g.querySelector("g.UIImageView") || g;
        const r = image.getBoundingClientRect();
        if (r.width === 0) continue;
        const fill = image.querySelector("rect[fill^='#']");
        return { frame: [r.left - screen.left, r.top - screen.top, r.width, r.height], fill: fill && fill.getAttribute("fill") };
      }
      return null;
    },
    [className, label],
  );
}

// Colours of the page's screenshot at phone points, decoded by the browser itself.
async function pixels(png, points) {
  return page.evaluate(
    async ([data, points]) => {
      const image = new Image();
      image.src = "data:image/png;base64," + data;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      return points.map(([x, y]) => [...context.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)]);
    },
    [png.toString("base64"), points],
  );
}

const hex = (c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));

// ------------------------------------------------------------------------------------------

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), "cairn-serve-test-"));
  device = path.join(folder, "device");
  sim("init", device);
  sim("--device", device, "defaults", "write", DOMAIN, "cairnFolders", "-json", JSON.stringify([STACK]));

  server = spawn(SIM, ["--device", device, "serve", "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  url = await new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const line = out.split("\n")[0];
      if (out.includes("\n")) resolve(line.trim());
    });
    server.on("exit", (code) => reject(new Error("cairn-sim serve ended with " + code)));
  });
  assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/$/);

  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  page = await browser.newPage({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 });
  page.on("pageerror", (e) => assert.fail("the page failed: " + e.message));
  await page.goto(url);
  await page.waitForSelector("#picture svg");
});

after(async () => {
  await browser?.close();
  if (server && server.exitCode === null) {
    const ended = new Promise((resolve) => server.on("exit", (code, signal) => resolve([code, signal])));
    server.kill("SIGTERM");
    assert.deepEqual(await ended, [0, null], "the server ends cleanly on SIGTERM");
  }
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

test("a drag upwards on a parent opens its stack: four sub-icons around it, in the picture and its pixels", async () => {
  const parent = centre(iconFrame(await dump(), PARENT));
  await swipeUpToOpen(parent);
  await settled();

  // The picture: one drawn sub-icon in each slot, each showing its app.
  const names = await api("GET", "/api/apps");
  const expected = { top: [0, -1], right: [1, 0], bottom: [0, 1], left: [-1, 0] };
  const colours = [];
  for (const [i, slot] of ["top", "right", "bottom", "left"].entries()) {
    const name = names.body.result[STACK[i + 1]];
    const initials = name.slice(0, 2);
    const icon = await drawnIcon("CairnIconView", initials);
    assert.ok(icon, `the ${slot} sub-icon (${name}) is drawn`);
    const [dx, dy] = [centre(icon.frame)[0] - parent[0], centre(icon.frame)[1] - parent[1]];
    const [ex, ey] = expected[slot];
    assert.ok(ex === 0 ? Math.abs(dx) < 10 : Math.sign(dx) === ex && Math.abs(dx) > 60, `${slot}: dx ${dx}`);
    assert.ok(ey === 0 ? Math.abs(dy) < 10 : Math.sign(dy) === ey && Math.abs(dy) > 60, `${slot}: dy ${dy}`);
    // Below the initials, where the gloss has faded.
    colours.push({ slot, point: [icon.frame[0] + icon.frame[2] / 2, icon.frame[1] + icon.frame[3] - 8], fill: icon.fill });
  }
  assert.equal(await page.locator("#picture svg g.CairnIconView").count(), 4);

  // The pixels: each sub-icon's colour where it stands.
  const png = await page.locator("#screen").screenshot({ animations: "disabled" });
  const seen = await pixels(png, colours.map((c) => c.point));
  colours.forEach((c, i) => {
    const want = hex(c.fill);
    assert.ok(
      want.every((v, k) => Math.abs(v - seen[i][k]) <= 24),
      `${c.slot} sub-icon: pixel ${seen[i]} near ${c.point}, its colour ${c.fill}`,
    );
  });
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "serve-page.png") });
});

test("a click on a sub-icon launches its app", async () => {
  const state = await dump();
  const top = state.open.subicons.find((s) => s.position === 1);
  await click(centre(top.screenFrame));
  await until("the launch", async () => (await dump()).foreground === STACK[1]);
  await page.locator("#app-overlay").waitFor({ state: "visible" });
  assert.equal(await page.locator("#app-name").textContent(), "Chess");
  assert.deepEqual((await dump()).launched.slice(-1), [STACK[1]]);
  await until("the launch to close the stack", async () => (await dump()).open === null);

  await page.click("[data-button=home]");
  await page.locator("#app-overlay").waitFor({ state: "hidden" });
  assert.equal((await dump()).foreground, null);
});

test("a sideways drag pages the home screen; a press with Shift held is a firm press", async () => {
  assert.equal((await dump()).page, 0);
  await stroke([300, 400], [60, 400], { steps: 10, pause: 16 });
  await until("page 1", async () => (await dump()).page === 1);
  await settled();
  await stroke([60, 400], [300, 400], { steps: 10, pause: 16 });
  await until("page 0", async () => (await dump()).page === 0);
  await settled();

  const mail = centre(iconFrame(await dump(), "com.apple.mobilemail"));
  await press(mail, 250, { shift: true });
  await until("the quick-action menu", async () => (await dump()).menu === "com.apple.mobilemail");
  await settled();
  // A tap beside the menu closes it, and launches nothing.
  await click([300, 520]);
  await until("the menu to close", async () => (await dump()).menu === null);
  assert.equal((await dump()).foreground, null);
  await settled();
});

async function storedStacks() {
  return readDomain().cairnFolders;
}

async function openStackForEditing() {
  const parent = centre(iconFrame(await dump(), PARENT));
  await swipeUpToOpen(parent);
  await settled();
  // A long press on a sub-icon asks for edit mode, which edits the open stack.
  const right = (await dump()).open.subicons.find((s) => s.position === 2);
  await press(centre(right.screenFrame), 900);
  await until("the stack to reopen for editing", async () => {
    const open = (await dump()).open;
    return open?.subicons.length === 4 && open.subicons.every((s) => s.editing);
  });
  await settled();
}

async function openPickerForSlot(position) {
  const slot = (await dump()).open.subicons.find((s) => s.position === position);
  await click(centre(slot.screenFrame));
  await until("the app picker", async () => (await dump()).picker);
  await page.locator("#picker-search").waitFor({ state: "visible" });
  await settled();
}

async function clickPickerCell(name) {
  const cell = await until("a picker cell of " + name, () => drawnIcon("IconViewCell", name));
  await click(centre(cell.frame));
  await until("the picker to close", async () => (await dump()).picker === null);
  await settled();
}

test("a long press edits the open stack; a slot's picker puts in the app found by search, or by scrolling", async () => {
  await openStackForEditing();
  await openPickerForSlot(2);
  assert.deepEqual((await dump()).picker.marked, [STACK[2]], "the slot's app is marked");

  await page.fill("#search-input", "Meas");
  await until("the search to narrow the picker", async () => {
    const picker = (await dump()).picker;
    return picker.search === "Meas" && picker.sections.flatMap((s) => s.items).includes("com.apple.measure");
  });
  await page.click("#tab-stacks");
  await page.evaluate(() => window.scrollTo(0, 0));
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, "serve-picker.png") });
  await clickPickerCell("Measure");

  const expected = [PARENT, STACK[1], "com.apple.measure", STACK[3], STACK[4]];
  await until("the stored list", async () => JSON.stringify(await storedStacks()) === JSON.stringify([expected]));
  assert.deepEqual((await dump()).stacks, [expected], "the home screen holds what is stored");

  // Another slot, and an app below the picker's first screen: the list is dragged up until the
  // app's cell is on screen.
  await openPickerForSlot(3);
  const target = "Voice Memos";
  const onScreen = (icon) => icon && icon.frame[1] > 100 && icon.frame[1] + icon.frame[3] < 640;
  assert.ok(!onScreen(await drawnIcon("IconViewCell", target)), target + " starts below the first screen");
  for (let drags = 0; !onScreen(await drawnIcon("IconViewCell", target)); drags++) {
    assert.ok(drags < 10, "dragging the picker brings " + target + " on screen");
    // Moved, then held still before the release, so that the list stops where it is.
    await stroke([187, 560], [187, 300], { steps: 10, pause: 16, rest: 150 });
    await settled();
  }
  await clickPickerCell(target);
  const edited = [PARENT, STACK[1], "com.apple.measure", "com.apple.VoiceMemos", STACK[4]];
  await until("the stored list", async () => JSON.stringify(await storedStacks()) === JSON.stringify([edited]));

  // The stacks panel shows it too, by the apps' names.
  const card = page.locator(`#stored-stacks .stack[data-parent="${PARENT}"]`);
  await until("the stacks panel", async () => (await card.textContent()).includes("Voice Memos"));
  assert.match(await card.textContent(), /top Chess.*right Measure.*bottom Voice Memos.*left Recipes/);
  await page.click("[data-button=home]");
  await until("the stack to close", async () => (await dump()).open === null);
});

test("the settings panel writes one key to the domain file; every page sees the change and the same phone", async () => {
  await page.click("#tab-settings");
  const other = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await other.goto(url);
  await other.waitForSelector("#picture svg");
  const before = readDomain();

  const haptics = page.locator('.setting[data-key="hapticEnabled"] input[type=checkbox]');
  assert.equal(await haptics.isChecked(), true, "the default, YES, is shown");
  await haptics.click();
  await until("hapticEnabled stored", async () => readDomain().hapticEnabled === false);
  const access = page.locator('.setting[data-key="spotlightAccess"] select');
  await access.selectOption("tapSB");
  await until("spotlightAccess stored", async () => readDomain().spotlightAccess === "tapSB");

  // Only those keys changed; the stacks the home screen stored stay as they were.
  const after = readDomain();
  assert.deepEqual(after, { ...before, hapticEnabled: false, spotlightAccess: "tapSB" });
  // The other page shows the new values without being reloaded.
  await until("the other page's panel", async () =>
    !(await other.locator('.setting[data-key="hapticEnabled"] input[type=checkbox]').isChecked()));
  assert.equal(await other.locator('.setting[data-key="spotlightAccess"] select').inputValue(), "tapSB");
  assert.match(await page.locator('.setting[data-key="visualIndicator"] .effect').textContent(), /after restart/);

  // A tap on the status bar now opens search, as the new value says: read afresh, at once.
  await page.click("[data-button=status-bar]");
  await until("search", async () => (await dump()).search);
  await settled();
  await until("both pages to show the same phone", async () =>
    (await other.locator("#picture").innerHTML()) === (await page.locator("#picture").innerHTML()));

  // Removing a key brings the default back.
  await page.locator('.setting[data-key="hapticEnabled"] button.reset').click();
  await until("hapticEnabled removed", async () => !("hapticEnabled" in readDomain()));
  await other.close();
  await page.click("[data-button=home]");
});

test("Restart ends the home-screen process and boots it again from the device, with what it stored", async () => {
  const grabbers = (state) => state.lists.flatMap((l) => l.icons).find((i) => i.bundleID === PARENT).grabbers.length;
  const before = await dump();
  assert.ok(grabbers(before) > 0, "the parent shows its grabbers");
  // Read at start: the new value shows after the restart only.
  await page.click("#tab-settings");
  await page.locator('.setting[data-key="visualIndicator"] select').selectOption("none");
  await until("visualIndicator stored", async () => readDomain().visualIndicator === "none");
  assert.ok(grabbers(await dump()) > 0, "no change before the restart");

  await page.click("#buttons [data-button=restart]");
  const after = await until("a new boot", async () => {
    const r = await api("GET", "/api/dump");
    return r.status === 200 && r.body.result.time < before.time ? r.body.result : null;
  });
  assert.equal(grabbers(after), 0, "no indicators after the restart");
  assert.deepEqual(after.stacks, readDomain().cairnFolders, "the stacks it stored are back");
  await page.locator("#phone-overlay").waitFor({ state: "hidden" });
  await page.waitForSelector("#picture svg");
  await page.locator('.setting[data-key="visualIndicator"] button.reset').click();
  await until("visualIndicator removed", async () => !("visualIndicator" in readDomain()));
});

test("malformed requests are refused with a 4xx and the phone goes on", async () => {
  const touch = (steps, extra = {}) => api("POST", "/api/touch", { pointer: "test", steps, ...extra });
  const step = { phase: "move", x: 10, y: 10, t: 0 };
  const cases = [
    ["not JSON", () => api("POST", "/api/touch", "{steps:"), 400],
    ["not an object", () => api("POST", "/api/touch", "[1]"), 400],
    ["a form, not JSON", () => api("POST", "/api/button", "name=home", { "Content-Type": "application/x-www-form-urlencoded" }), 415],
    ["no steps", () => touch([]), 400],
    ["a phase nobody knows", () => touch([{ ...step, phase: "tickle" }]), 400],
    ["a point that is no number", () => touch([{ ...step, x: "left" }]), 400],
    ["a point at infinity", () => api("POST", "/api/touch", '{"pointer":"test","steps":[{"phase":"move","x":1e999,"y":0,"t":0}]}'), 400],
    ["too many steps", () => touch(Array(257).fill(step)), 413],
    ["a body too large", () => api("POST", "/api/search", { text: "x".repeat(70000) }), 413],
    ["a move with no finger down", () => touch([step]), 409],
    ["a search with no picker", () => api("POST", "/api/search", { text: "Notes" }), 409],
    ["a button nobody has", () => api("POST", "/api/button", { name: "eject" }), 404],
    ["a setting nobody has", () => api("POST", "/api/settings", { key: "../../etc/passwd", value: true }), 404],
    ["a setting of the wrong type", () => api("POST", "/api/settings", { key: "enabled", value: "maybe" }), 400],
    ["a stacks list that is none", () => api("POST", "/api/settings", { key: "cairnFolders", value: [["a", 3]] }), 400],
    ["a route nobody serves", () => api("GET", "/etc/passwd"), 404],
    ["a file path in a route", () => api("GET", "/../sim/serve/web/page.js"), 404],
    ["another site's page", () => api("POST", "/api/button", { name: "home" }, { Origin: "http://example.com" }), 403],
  ];
  for (const [what, request, status] of cases) {
    const r = await request();
    assert.equal(r.status, status, what + ": " + JSON.stringify(r.body));
    assert.equal(typeof r.body?.error, "string", what + " says why");
  }
  // One finger at a time: a press from another page while one is down is refused, and the first
  // page's finger goes on to its release.
  const now = () => performance.now();
  const down = (pointer, t) => api("POST", "/api/touch", { pointer, steps: [{ phase: "down", x: 300, y: 520, t }] });
  assert.equal((await down("first", now())).status, 200);
  const second = await down("second", now());
  assert.equal(second.status, 409, JSON.stringify(second.body));
  const up = await api("POST", "/api/touch", { pointer: "first", steps: [{ phase: "up", x: 300, y: 520, t: now() }] });
  assert.equal(up.status, 200, JSON.stringify(up.body));

  // A name that is not this server's (a rebinding attack's) is refused too.
  const status = await new Promise((resolve, reject) => {
    const u = new URL(url);
    http.get({ host: u.hostname, port: u.port, path: "/api/dump", headers: { Host: "attacker.example:" + u.port } }, (res) => {
      res.resume();
      resolve(res.statusCode);
    }).on("error", reject);
  });
  assert.equal(status, 403);
  assert.ok(readDomain().cairnFolders, "the domain file is whole");
  assert.equal((await dump()).host, "modern", "the home screen goes on");
});
