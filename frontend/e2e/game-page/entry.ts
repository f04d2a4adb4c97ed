// Test page of the browser tests: plays a fixture story (see startFixtureGame) with the editor's
// own game wiring. The page's path decides the app mode, as in the editor.
import '../../app.css';
import { mount } from 'svelte';
import { installGameWiring } from '$shell/boot/game-wiring';
import TestPageFrame from '../test-pages/TestPageFrame.svelte';
import GamePage from './GamePage.svelte';

installGameWiring();
mount(TestPageFrame, { target: document.getElementById('app')!, props: { page: GamePage } });
