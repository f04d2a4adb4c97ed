// Test page of the browser tests: every common widget, with the editor's toasts.
import '../../app.css';
import { mount } from 'svelte';
import TestPageFrame from '../test-pages/TestPageFrame.svelte';
import WidgetGallery from './WidgetGallery.svelte';

mount(TestPageFrame, { target: document.getElementById('app')!, props: { page: WidgetGallery } });
