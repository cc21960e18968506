// A module rebuilt under a running server: the page draws the new module's
// needle without being loaded again, and a module file that cannot be used
// shows why across the top while the last good one runs on. The server
// here serves a module of the tests' own (a dial whose needle shows a value
// built into it, with its bitmaps beside it) from a folder of its own.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {open_browser} from './browser.mjs';
import {box_of, gauge_of, get_json, host_binary, open_panel, root, snapshot, wait_changed_since,
        wait_transcript} from './panel_page.mjs';
import {start_server} from './serve.mjs';

let folder;
let module_file;
let modules;
let server;
let browser;
let page;

// Written beside and renamed over, as a linker's output lands.
function put_module(from) {
  fs.copyFileSync(from, `${module_file}.writing`);
  fs.renameSync(`${module_file}.writing`, module_file);
}

before(async () => {
  assert.ok(host_binary, 'CORVELAIN_HOST names the host program');
  modules = path.resolve(path.dirname(host_binary), '../tests/reload/modules');
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'corvelain-module-reload-'));
  module_file = path.join(folder, 'Other_Gauges.so');
  put_module(path.join(modules, 'Other_Gauges.so'));
  const pictures = path.join(root, 'tests/other_modules');
  fs.copyFileSync(path.join(pictures, 'dial_face.bmp'), path.join(folder, '100.bmp'));
  fs.copyFileSync(path.join(pictures, 'dial_needle.bmp'), path.join(folder, '101.bmp'));
  fs.writeFileSync(path.join(folder, 'panel.cfg'),
                   '[Window00]\nsize_mm=128,128\nvisible=1\nident=MAIN_PANEL\n' +
                   'gauge00=Other_Gauges!Fuel_Dial, 0, 0, 128, 128\n');
  server = await start_server(host_binary, ['--module', module_file, '--panel', path.join(folder, 'panel.cfg'),
                                            '--port', '0']);
  browser = await open_browser();
  page = await browser.context.newPage();
  await open_panel(page, server.url);
});

after(async () => {
  await browser?.close();
  if (server) {
    const stopped = await server.stop();
    assert.equal(stopped.code, 0, `serve stopped with ${JSON.stringify(stopped)}: ${server.stderr()}`);
  }
  if (folder) fs.rmSync(folder, {recursive: true, force: true});
});

test('a rebuilt module draws its new needle on the page, which is not loaded again', async () => {
  const state = await get_json(server.url, 'state');
  const dial = gauge_of(state, 0, 'Fuel_Dial');
  await page.evaluate(() => {
    window.testSamePage = true;
  });
  await snapshot(page, 0, 'before');
  const from = await page.evaluate(() => window.panelModel.transcript.length);

  put_module(path.join(modules, 'Other_Gauges_58.so'));
  await wait_transcript(page, /^> module Other_Gauges reloaded \(1 gauges\)$/, from);
  await wait_changed_since(page, 0, 'before', box_of(dial));
  assert.equal(await page.evaluate(() => window.testSamePage), true);
  const after_state = await get_json(server.url, 'state');
  assert.equal(after_state.module_reloads, 1);
  assert.deepEqual(after_state.module_errors, []);
});

test('a half-written module shows why across the top; the last good one runs on', async () => {
  const good = fs.readFileSync(module_file);
  fs.writeFileSync(`${module_file}.writing`, good.subarray(0, 4096));
  fs.renameSync(`${module_file}.writing`, module_file);
  const banner = page.locator('#module-error');
  await banner.waitFor({state: 'visible', timeout: 10000});
  assert.match(await page.textContent('#module-error-reasons'), /cannot load module .*Other_Gauges\.so/);
  const state = await get_json(server.url, 'state');
  assert.equal(state.module_errors.length, 1);
  assert.equal(state.module_reloads, 1);
  // Frames go on with the module loaded last.
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.ok((await get_json(server.url, 'state')).frame > state.frame);

  put_module(path.join(modules, 'Other_Gauges.so'));
  await banner.waitFor({state: 'hidden', timeout: 10000});
  assert.equal((await get_json(server.url, 'state')).module_reloads, 2);
});
