// Unsaved edits against a panel file changed on disk: an answer to /state
// that arrives after a newer pushed state does not hide the page's
// question, and throwing the edits away reads the file even when the panel
// was undone past a save.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {describe, test} from 'node:test';

import {centre, edit_session} from './edit_page.mjs';
import {gauge_of} from './panel_page.mjs';

const session = edit_session();
const {state, watch_lines, wait_placed, click_at} = session;

// Each edit rebuilds the panel, which takes the sanitizer build seconds.
async function until(check, what, timeout_ms = 60000) {
  const started = Date.now();
  while (!(await check())) {
    assert.ok(Date.now() - started < timeout_ms, `waited for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

function change_on_disk() {
  const theirs = `${fs.readFileSync(session.panel_file, 'utf8')}// changed in another editor\n`;
  fs.writeFileSync(session.panel_file, theirs);
  return theirs;
}

describe('edits and a file changed on disk', () => {
  test('an older /state answer does not hide the question a newer state raised', async () => {
    const {page} = session;
    const g = gauge_of(await state(), 0, 'Tachometer');
    await click_at(...centre(g));
    // The page asks for the state after each edit; its answer is held back
    // until the server has pushed a newer one.
    const held = [];
    let release;
    const released = new Promise((resolve) => {
      release = resolve;
    });
    await page.route('**/state', async (route) => {
      const response = await route.fetch();
      held.push(JSON.parse(await response.text()));
      await released;
      await route.fulfill({response});
    });
    const sent = session.sent.length;
    await page.keyboard.press('ArrowDown');
    await until(() => held.length > 0, `the page to ask for the state after ${JSON.stringify(session.sent.slice(sent))}`);
    assert.equal(held[0].unsaved, true);
    assert.equal(held[0].reload_waiting, false);

    change_on_disk();
    await page.locator('#reload-waiting').waitFor({timeout: 10000});
    release();
    await page.waitForFunction(() => window.panelEdit.busy === 0);
    await page.unroute('**/state');
    // Anything still on its way has arrived.
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await page.locator('#reload-waiting').isVisible(), true);
    assert.equal((await state()).reload_waiting, true);
    assert.ok(await page.evaluate(() => window.panelModel.sequence) > held[0].sequence);

    const lines = watch_lines();
    await page.click('#discard-edits');
    assert.deepEqual(await lines.wait(1), ['discard']);
    await wait_placed('Tachometer', {y: g.y});
    assert.equal((await state()).unsaved, false);
    assert.deepEqual(session.problems, []);
  });

  test('throwing the edits away, undone past a save, reads the file', async () => {
    const {page} = session;
    const g = gauge_of(await state(), 0, 'Tachometer');
    await click_at(...centre(g));
    let lines = watch_lines();
    await page.keyboard.press('ArrowRight');
    await lines.wait(1);
    lines = watch_lines();
    await page.keyboard.press('Control+s');
    assert.deepEqual(await lines.wait(1), ['save']);
    await page.locator('#unsaved-mark').waitFor({state: 'hidden'});
    lines = watch_lines();
    await page.click('#edit-undo');
    assert.deepEqual(await lines.wait(1), ['undo']);
    await wait_placed('Tachometer', {x: g.x});
    // One edit behind the file, which then changes on disk.
    const theirs = change_on_disk();
    await page.locator('#reload-waiting').waitFor({timeout: 10000});

    lines = watch_lines();
    await page.click('#discard-edits');
    assert.deepEqual(await lines.wait(1), ['discard']);
    await wait_placed('Tachometer', {x: g.x + 1});
    const s = await state();
    assert.equal(s.unsaved, false);
    assert.equal(s.reload_waiting, false);
    await page.locator('#unsaved-mark').waitFor({state: 'hidden'});
    assert.equal(await page.locator('#reload-waiting').isHidden(), true);
    assert.equal(await page.locator('#edit-error').isHidden(), true);
    assert.equal(fs.readFileSync(session.panel_file, 'utf8'), theirs);
    assert.deepEqual(session.problems, []);
  });
});
