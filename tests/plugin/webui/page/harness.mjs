// Real-browser harness for the editor page: Debian's Chromium (its headless
// shell: the same engine without the browser's windows, and quicker to open
// a page) driven by playwright-core (pinned in
// plugin/webui/page/package-lock.json).
//
//   import { launchBrowser, openPage, loadFixtures } from './harness.mjs';
//   const browser = await launchBrowser();
//   const s = await openPage(browser, { viewport: { width: 800, height: 600 } });
//   await s.feedStep('navigation');          // scripts the plug-in sent
//   const posted = await s.posted();         // what the page posted, in order
//   await s.screenshot('light-800x600');
//   await s.close(); await browser.close();
//
// The page is served at PAGE_URL through a route; every other request is
// aborted and recorded (a request that tries to leave the page), so the
// network is off for the page. Before any
// page script runs an init script installs IPlugSendMsg, which records each
// posted object as the web view would deliver it: as JSON text.
//
// Where things are (environment, else the default build folder):
//   VZ_PAGE_FIXTURES   folder with page.html and fixtures.json, written by
//                      the build (tools/page/PageFixtures.cpp)
//   VZ_PAGE_ARTEFACTS  folder for screenshots
//   VZ_CHROMIUM        the browser (default /usr/bin/chromium-headless-shell;
//                      /usr/bin/chromium runs the full browser headless)
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../../..');
const pageRequire = createRequire(path.join(repoRoot, 'plugin/webui/page/package.json'));
const { chromium } = pageRequire('playwright-core');

export const PAGE_URL = 'http://plugin.invalid/';
export const fixturesDir = process.env.VZ_PAGE_FIXTURES || path.join(repoRoot, 'build/default/page/fixtures');
export const artefactsDir = process.env.VZ_PAGE_ARTEFACTS || path.join(repoRoot, 'build/default/page/artefacts');

const kLaunchArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
];

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.VZ_CHROMIUM || '/usr/bin/chromium-headless-shell',
    args: kLaunchArgs,
  });
}

let cachedFixtures = null;
// {page, steps: {navigation: [...scripts], ...}, customHeadphone, ...} and
// html: the page's text.
export function loadFixtures() {
  if (!cachedFixtures) {
    const doc = JSON.parse(fs.readFileSync(path.join(fixturesDir, 'fixtures.json'), 'utf8'));
    doc.html = fs.readFileSync(path.join(fixturesDir, doc.page), 'utf8');
    cachedFixtures = doc;
  }
  return cachedFixtures;
}

// The text a SAMFUI object carries: base64 of UTF-8 bytes.
export function samfuiText(message) {
  return Buffer.from(message.data, 'base64').toString('utf8');
}

// A SAMFD script the plug-in would evaluate, for hand-made data messages.
export function samfdScript(tag, text) {
  const b64 = Buffer.from(text, 'utf8').toString('base64');
  return `SAMFD(${tag}, ${b64.length + 1}, "${b64}");`;
}

export function spvfdScript(index, normalized) {
  return `SPVFD(${index}, ${normalized.toFixed(6)});`;
}

// The plug-in's parameter list (tag -1) as the fixtures carry it.
export function parameterListScript() {
  return loadFixtures().steps.navigation.find((s) => s.startsWith('SAMFD(-1,'));
}

// Waits until the dialog `id` has finished opening (Bootstrap's "shown"):
// before that, Bootstrap ignores a click that would close it.
export function dialogShown(page, id) {
  return page.waitForSelector(`#${id}[data-vz-dialog="shown"]`);
}

// Waits until the dialog `id` has finished closing (Bootstrap's "hidden").
export function dialogHidden(page, id) {
  return page.waitForSelector(`#${id}[data-vz-dialog="hidden"]`, { state: 'attached' });
}

// The brand and model a chooser's lists show, as their texts: `kind` is
// "headphone" or "speaker".
export function chooserShows(page, kind = 'headphone') {
  return page.evaluate((k) => [k + 'Brand', k + 'Model']
    .map((id) => document.getElementById(id).selectedOptions[0].text), kind);
}

// Adds faders with value fields, built on the page's classes, for parameters the page shows no field of (a
// band's frequency, gain or Q), described as the plug-in's parameter list describes them: the fader `<id>` and its
// field `<id>-val` for each [id, parameter name], in a box at the top right of the page.
export function addBandFaders(page, pairs) {
  return page.evaluate((list) => {
    const box = document.createElement('div');
    box.style.cssText = 'position: fixed; right: 0; top: 0; z-index: 2000; display: flex; background: #fff';
    document.body.appendChild(box);
    for (const [id, name] of list) {
      const cell = document.createElement('div');
      cell.innerHTML = `<div class="fader" id="${id}" style="height: 40px"><div class="cursor"></div></div>` +
        '<div class="input-group input-group-sm value-group"><input type="text" inputmode="decimal" ' +
        `class="form-control value-field" id="${id}-val"></div>`;
      box.appendChild(cell);
      AddControl(new iVerticalFader(id, parameters.find((p) => p.name === name), `${id}-val`));
    }
  }, pairs);
}

class PageSession {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.postedTexts = [];     // JSON texts as posted, in order
    this.aborted = [];         // URLs of requests that tried to leave the page
    this.consoleMessages = []; // {type, text}
    this.pageErrors = [];      // uncaught exceptions of the page
  }

  // Waits until everything the page posted so far has been recorded.
  async settle() {
    await this.page.evaluate(() => window.__vzFlush());
  }

  // Every posted object, parsed, in order.
  async posted() {
    await this.settle();
    return this.postedTexts.map((t) => JSON.parse(t));
  }

  // Posted objects of one kind ("SPVFUI", ...); for "SAMFUI" optionally of
  // one tag, each with its decoded text as `text`.
  async postedOf(msg, tag) {
    const all = await this.posted();
    return all
      .filter((m) => m.msg === msg && (tag === undefined || m.msgTag === tag))
      .map((m) => (m.msg === 'SAMFUI' ? { ...m, text: samfuiText(m) } : m));
  }

  async clearPosted() {
    await this.settle();
    this.postedTexts.length = 0;
  }

  // Evaluates the plug-in's page scripts one by one, in order, each on its
  // own as the web view does (an error in one does not stop the next); one
  // round trip for the lot. Throws the first error afterwards.
  async feed(scripts) {
    const errors = await this.page.evaluate((list) => {
      const failed = [];
      for (const script of list) {
        try {
          (0, eval)(script);
        } catch (e) {
          failed.push(`${String(script).slice(0, 40)}: ${e && e.stack ? e.stack : e}`);
        }
      }
      return failed;
    }, scripts);
    if (errors.length) throw new Error(`page scripts failed:\n${errors.join('\n')}`);
  }

  async feedStep(name) {
    const scripts = loadFixtures().steps[name];
    if (!scripts) throw new Error(`no fixture step ${name}`);
    await this.feed(scripts);
  }

  // The usual opening: navigation, JSREADY, the preset list, the ready set
  // and the idle tick's curve.
  async feedOpening() {
    for (const step of ['navigation', 'jsready', 'presets', 'ready', 'idle']) await this.feedStep(step);
  }

  // Requests that left the page, without Chromium's own favicon request.
  leavingRequests() {
    return this.aborted.filter((u) => !/\/favicon\.ico$/.test(u));
  }

  async screenshot(name) {
    fs.mkdirSync(artefactsDir, { recursive: true });
    const file = path.join(artefactsDir, `${name}.png`);
    await this.page.screenshot({ path: file });
    return file;
  }

  async close() {
    await this.context.close();
  }
}

// Opens the page in a fresh context. Options: html (default: the fixtures'
// page), viewport, screen, colorScheme ('light' | 'dark'), waitUntil, and
// onPost(jsonText, session): called with each message as the page posts it
// (a host relaying the page's messages to a live plug-in), after it was
// recorded; initScripts: texts run at the creation of every document after
// the IPlugSendMsg stub and before the page's own scripts (as a web view's
// injected scripts run).
export async function openPage(browser, options = {}) {
  const html = options.html || loadFixtures().html;
  const context = await browser.newContext({
    viewport: options.viewport || { width: 800, height: 600 },
    screen: options.screen || { width: 1920, height: 1080 },
    colorScheme: options.colorScheme || 'light',
  });
  // Every wait is for something the page does; the limit only ends a test
  // whose page never does it, and leaves room for a machine loaded by a build.
  context.setDefaultTimeout(90000);
  const page = await context.newPage();
  const session = new PageSession(context, page);
  page.on('console', (m) => session.consoleMessages.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => session.pageErrors.push(String(e && e.stack ? e.stack : e)));
  const leaving = (url) => {
    if (url !== PAGE_URL && !url.startsWith('data:') && !session.aborted.includes(url)) session.aborted.push(url);
  };
  page.on('request', (r) => leaving(r.url()));
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url === PAGE_URL) {
      return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
    }
    leaving(url);
    return route.abort();
  });
  await page.exposeBinding('__vzRecv', (source, text) => {
    session.postedTexts.push(text);
    if (options.onPost) options.onPost(text, session);
  });
  await page.exposeBinding('__vzFlush', () => true);
  await page.addInitScript(() => {
    window.IPlugSendMsg = (m) => window.__vzRecv(JSON.stringify(m));
    // Where each dialog is in Bootstrap's show and hide (data-vz-dialog:
    // showing, shown, hiding, hidden), so a test waits for the dialog itself
    // and not for a class that comes at the start of its transition.
    for (const [event, state] of [['show', 'showing'], ['shown', 'shown'], ['hide', 'hiding'], ['hidden', 'hidden']]) {
      document.addEventListener(`${event}.bs.modal`, (e) => {
        if (e.target && e.target.setAttribute && !e.defaultPrevented) e.target.setAttribute('data-vz-dialog', state);
      });
    }
  });
  // Playwright runs an init script inside a function of its own, so its
  // declarations would stay local; a web view runs injected scripts at the
  // document's top level, where a function declared replaces a global one.
  for (const content of options.initScripts || [])
    await page.addInitScript({ content: `(0, eval)(${JSON.stringify(content)});` });
  await page.goto(PAGE_URL, { waitUntil: options.waitUntil || 'load' });
  return session;
}

// Run in the page (page.evaluate(colourTools)): installs window.__vzColour, colours from computed styles, what
// lies behind an element, and the WCAG contrast ratio.
export function colourTools() {
  const parse = (text) => {
    const m = /rgba?\(([^)]+)\)/.exec(text || '');
    if (!m) return null;
    const p = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = (top, below) => [0, 1, 2].map((i) => top[i] * top[3] + below[i] * (1 - top[3])).concat(1);
  // The colour behind `el`'s content: its own background and its ancestors', composed over the page's.
  const behind = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c && c[3] > 0) {
        layers.push(c);
        if (c[3] >= 1) break;
      }
    }
    let colour = [255, 255, 255, 1];
    for (let i = layers.length - 1; i >= 0; --i) colour = over(layers[i], colour);
    return colour;
  };
  const luminance = (c) => {
    const f = (v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4); };
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
  };
  const ratio = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)];
    return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
  };
  // The fill or stroke of the picture in a computed background-image (an SVG data URL).
  const pictureColour = (image) => {
    const svg = decodeURIComponent((/url\("?data:image\/svg\+xml,([^")]*)/.exec(image) || [])[1] || '');
    const m = /(?:fill|stroke)='(#[0-9a-fA-F]{3,6}|rgba?\([^)]*\))'/.exec(svg.replace(/stroke='none'|fill='none'/g, ''));
    if (!m) return null;
    if (m[1].startsWith('rgb')) return parse(m[1]);
    let hex = m[1].slice(1);
    if (hex.length === 3) hex = [...hex].map((h) => h + h).join('');
    return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)).concat(1);
  };
  // A computed filter applied to a colour: invert(1) and brightness(k) are what the page's pictures use.
  const filtered = (c, filter) => {
    let out = c.slice();
    for (const [, fn, arg] of (filter || '').matchAll(/(\w[\w-]*)\(([^)]*)\)/g)) {
      const k = parseFloat(arg) * (arg.trim().endsWith('%') ? 0.01 : 1);
      if (fn === 'invert') out = [0, 1, 2].map((i) => out[i] + (255 - 2 * out[i]) * k).concat(out[3]);
      else if (fn === 'brightness') out = [0, 1, 2].map((i) => Math.min(255, out[i] * k)).concat(out[3]);
      else if (fn === 'grayscale') {
        const g = 0.2126 * out[0] + 0.7152 * out[1] + 0.0722 * out[2];
        out = [0, 1, 2].map((i) => out[i] + (g - out[i]) * k).concat(out[3]);
      } else throw new Error('filter not understood: ' + filter);
    }
    return out;
  };
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    const cs = getComputedStyle(el);
    return r.width > 0 && r.height > 0 && cs.visibility === 'visible' && !el.closest('.section-disabled');
  };
  window.__vzColour = { parse, over, behind, ratio, pictureColour, filtered, shown };
}
