// The relay between the page host (vz2-pagehost) and the editor page in a
// real browser: every script the plug-in evaluates runs in the page in
// order, and every message the page posts goes back to the plug-in, as the
// platform web view would carry them. The caller serves the page the
// plug-in loads (pageHtml) in a Playwright page, with the page's
// IPlugSendMsg calling post(); tests/plugin/webui/page/journeys/session.mjs
// does it with the page tests' harness.
//
//   const relay = await PageHostRelay.start({ exe, settingsFolder });
//   const html = await relay.pageHtml();
//   ... load html at kPageUrl in `page`, IPlugSendMsg -> relay.post(text) ...
//   await relay.attach(page);          // the navigation completed
//   await relay.waitForPost((m) => m.msg === 'JSREADY');
//   const [gain] = await relay.probe([1000]);
//   relay.hostParam(55, 0.6);         // the host sets a parameter
//   const state = await relay.saveState(); relay.restoreState(state);
//   await relay.sync();                // the host has answered, the page has run it
//   await relay.quit();
//
// What it records: `posts` (each object the page posted, in order), `data`
// (each data message the plug-in sent: {tag, text}), `params` (the last
// normalized value the plug-in sent for each parameter), `console` (the
// plug-in's console lines), `errors` (scripts that threw in the page, lines
// the host refused, page errors).
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

export const kPageUrl = 'http://plugin.invalid/';

// The data messages of a plug-in script: SAMFD(tag, size, "base64").
const kSamfd = /SAMFD\((-?\d+),\s*(\d+),\s*"([A-Za-z0-9+/=]*)"\)/g;

// The parameter values of a plug-in script: SPVFD(index, normalized).
const kSpvfd = /SPVFD\((\d+),\s*([-+0-9.eE]+)\)/g;

export function decodeData(script) {
  const out = [];
  for (const m of script.matchAll(kSamfd))
    out.push({ tag: Number(m[1]), text: Buffer.from(m[3], 'base64').toString('utf8') });
  return out;
}

export class PageHostRelay {
  // Starts the host. `exe`: the vz2-pagehost program; `settingsFolder`: the
  // plug-in's folder (default: the host's own temporary one); `flavour`:
  // "windows" or "macos"; `cwd`: the host's working folder.
  static async start({ exe, settingsFolder, flavour, cwd, timeoutMs = 60000 } = {}) {
    const relay = new PageHostRelay();
    const args = [];
    if (settingsFolder) args.push('--settings-folder', settingsFolder);
    if (flavour) args.push('--flavour', flavour);
    relay.child = spawn(exe || process.env.VZ_PAGEHOST_EXE, args, { cwd, stdio: ['pipe', 'pipe', 'inherit'] });
    relay.exited = new Promise((resolve) => relay.child.on('exit', (code, signal) => resolve({ code, signal })));
    relay.child.stdin.on('error', () => {}); // a host that has gone: its exit says so
    createInterface({ input: relay.child.stdout, crlfDelay: Infinity }).on('line', (line) => relay.#take(line));
    relay.ready = await relay.#until(() => relay.readyRecord, timeoutMs, 'the host to start');
    relay.settingsFolder = relay.ready.settingsFolder;
    return relay;
  }

  posts = [];
  data = [];
  params = {};
  console = [];
  errors = [];
  loads = 0;
  page = null;
  readyRecord = null;
  #html = null;
  #openGate = null;
  // Nothing runs in the page before attach.
  #work = new Promise((resolve) => {
    this.#openGate = resolve;
  });
  #openBatch = null;
  #probes = [];
  #states = [];
  #syncs = 0;
  #synced = new Set();
  #waiters = new Set();

  // Sends one line to the host: a page message object, or a "!" command.
  send(line) {
    this.child.stdin.write((typeof line === 'string' ? line : JSON.stringify(line)) + '\n');
  }

  // The page the plug-in asked its web view to load (waits for it).
  pageHtml({ timeoutMs = 60000 } = {}) {
    return this.#until(() => this.#html, timeoutMs, 'the plug-in to load its page');
  }

  // The page posted a message (the JSON text the web view hands over): it
  // is recorded and goes to the plug-in.
  post(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      message = text;
    }
    this.posts.push(message);
    this.send(text);
    this.#wake();
  }

  // Relays to `page` from now on. The caller has loaded the plug-in's page
  // (pageHtml) there at kPageUrl, with IPlugSendMsg handing each posted
  // message to post(): its navigation has completed. Scripts the plug-in
  // sent meanwhile run now, in order; a later page load of the plug-in
  // navigates `page` again.
  async attach(page) {
    this.page = page;
    this.loads += 1;
    page.on('pageerror', (e) => {
      this.errors.push('page: ' + e.message);
      this.#wake();
    });
    this.send('!loaded');
    this.#openGate();
    await this.#work;
  }

  // Plays a sine at each frequency through the plug-in: the gains in dB.
  probe(frequencies) {
    return new Promise((resolve) => {
      this.#probes.push(resolve);
      this.send('!probe ' + frequencies.join(' '));
    }).then((results) => results.map((r) => r.gainDb));
  }

  // The host sets parameter `index` to `normalized` (automation, its own
  // controls), or to each of several values in turn within one idle tick;
  // the page hears of it from the plug-in's idle tick.
  hostParam(index, ...normalized) {
    this.send(`!param ${index} ${normalized.join(' ')}`);
  }

  // The host saves the plug-in's state: its chunk in base64.
  saveState() {
    return new Promise((resolve) => {
      this.#states.push(resolve);
      this.send('!save');
    });
  }

  // The host restores a state saveState gave.
  restoreState(state) {
    this.send('!restore ' + state);
  }

  // Resolves with the first recorded post that satisfies `test`, counting
  // from post number `from`.
  waitForPost(test, { from = 0, timeoutMs = 60000 } = {}) {
    return this.#until(() => this.posts.slice(from).find(test), timeoutMs, 'a post from the page');
  }

  // Resolves with the first data message of `tag` (from message number
  // `from`) whose text satisfies `test`.
  waitForData(tag, test = () => true, { from = 0, timeoutMs = 60000 } = {}) {
    return this.#until(
      () => this.data.slice(from).find((d) => d.tag === tag && test(d.text)),
      timeoutMs,
      'data message ' + tag
    );
  }

  // The host has handled every line sent to it so far, one idle tick has run
  // after them, and every script it sent meanwhile has run in the page.
  async sync({ timeoutMs = 60000 } = {}) {
    const token = String(++this.#syncs);
    this.send('!sync ' + token);
    await this.#until(() => this.#synced.has(token), timeoutMs, 'the host to answer what it was sent');
    this.#synced.delete(token);
    await this.settled();
  }

  // Every script sent so far has run in the page.
  async settled() {
    let before;
    do {
      before = this.#work;
      await before;
    } while (before !== this.#work);
  }

  // Ends the host: "!quit", then its exit status.
  async quit() {
    this.send('!quit');
    this.child.stdin.end();
    return this.exited;
  }

  #take(line) {
    let record;
    try {
      record = JSON.parse(line);
    } catch {
      this.errors.push('host: not a line of the host: ' + line.slice(0, 200));
      return;
    }
    if (record.ready) this.readyRecord = record.ready;
    else if (typeof record.load === 'string') {
      const first = this.#html === null;
      this.#html = record.load;
      this.#openBatch = null; // later scripts are for the new page
      if (!first) this.#queue(() => this.#load());
    } else if (typeof record.script === 'string') {
      this.data.push(...decodeData(record.script));
      for (const m of record.script.matchAll(kSpvfd)) this.params[Number(m[1])] = Number(m[2]);
      if (!this.#openBatch) {
        const batch = (this.#openBatch = []);
        this.#queue(() => {
          if (this.#openBatch === batch) this.#openBatch = null;
          return this.#runBatch(batch);
        });
      }
      this.#openBatch.push(record.script);
    } else if (typeof record.console === 'string') this.console.push(record.console);
    else if (record.probe) this.#probes.shift()?.(record.probe);
    else if (typeof record.state === 'string') this.#states.shift()?.(record.state);
    else if (typeof record.synced === 'string') this.#synced.add(record.synced);
    else if (record.error) this.errors.push('host: ' + record.error);
    this.#wake();
  }

  #queue(step) {
    this.#work = this.#work.then(step).catch((e) => {
      this.errors.push('relay: ' + (e && e.message ? e.message : String(e)));
    });
    this.#work.then(() => this.#wake());
  }

  async #load() {
    this.loads += 1;
    await this.page.goto(kPageUrl, { waitUntil: 'load' });
    this.send('!loaded');
  }

  // The scripts that queued up meanwhile, each on its own as the web view
  // evaluates them (one that throws does not stop the next), in one trip.
  async #runBatch(scripts) {
    if (scripts.length === 0) return;
    const body = scripts.map((s) => `try { ${s}\n} catch (e) { errors.push(String(e && e.stack || e)); }`).join('\n');
    const errors = await this.page.evaluate(`(() => { const errors = [];\n${body}\nreturn errors; })()`);
    for (const e of errors) this.errors.push('script: ' + e);
  }

  #wake() {
    for (const check of [...this.#waiters]) check();
  }

  #until(get, timeoutMs, what) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const value = get();
        if (value) {
          finish();
          resolve(value);
        }
      };
      const finish = () => {
        clearTimeout(timer);
        this.#waiters.delete(check);
      };
      const timer = setTimeout(() => {
        finish();
        reject(new Error('timed out waiting for ' + what));
      }, timeoutMs);
      this.#waiters.add(check);
      check();
    });
  }
}
