// Test page of the browser tests and benchmarks: starts the runtime on a story handed in through
// `window.qmHarness` (see harness.ts). Paths with a "play" segment run in play mode.
import '../../app.css';
import { mount } from 'svelte';
import { installGameWiring } from '$shell/boot/game-wiring';
import TestPageFrame from '../test-pages/TestPageFrame.svelte';
import WorldPage from './WorldPage.svelte';

installGameWiring();
mount(TestPageFrame, { target: document.getElementById('app')!, props: { page: WorldPage } });
